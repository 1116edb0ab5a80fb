/*
 * Builds the main window from the layout table and carries traffic between its native controls and
 * the form's models. The constructor creates the window, then the controls, then the binding, and
 * each step needs the one before. User input arrives through WindowProc and Handle, or for the
 * list through ListProc and HandleList, and goes on to the form or the binding. Changes come back
 * through the Show methods, which write to the native controls. A close during a run is only noted
 * as a quit request, and CloseIfAsked carries it out after the click's work has returned.
 */
#include "win32/main_window.h"

#include "files/windows/wide_text.h"
#include "ui/control_looks.h"
#include "ui/form_load.h"
#include "ui/frm_main_layout.h"
#include "ui/tab_order.h"
#include "win32/control_geometry.h"
#include "win32/list_messages.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cassert>
#include <cmath>

namespace tarvel::win32 {
namespace {

constexpr wchar_t kClassName[] = L"TarvelMain";
// Not WS_CLIPCHILDREN: a group box paints only its line and caption, the window the rest.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kExStyle = 0;
constexpr int kFirstControlId = 100; // clear of IDOK and IDCANCEL, which dialog keys send
constexpr UINT_PTR kListSubclass = 1;
constexpr int kIconResource = 1;

struct ControlClass {
    const wchar_t* window_class;
    DWORD style;
    DWORD ex_style;
};

ControlClass ClassOf(const ui::ControlLayout& layout) {
    switch (layout.kind) {
    case ui::ControlKind::kFrame:
        // Clipped by what it holds, so that its caption's background never paints over them.
        return {L"BUTTON", BS_GROUPBOX | WS_CLIPSIBLINGS, 0};
    case ui::ControlKind::kListBox:
        // The model orders the items; the height stays exactly as given.
        return {L"LISTBOX",
                LBS_HASSTRINGS | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP |
                    WS_GROUP,
                WS_EX_CLIENTEDGE | WS_EX_ACCEPTFILES};
    case ui::ControlKind::kPushCheckBox:
        // Not an automatic check box: the model decides whether a click checks it.
        return {L"BUTTON", BS_CHECKBOX | BS_PUSHLIKE | WS_TABSTOP, 0};
    case ui::ControlKind::kTextBox:
        return {L"EDIT", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE};
    // No WS_TABSTOP here: GroupStyles gives it to the first button of each run, so that a run is a
    // single stop.
    case ui::ControlKind::kOptionButton:
        return {L"BUTTON", BS_AUTORADIOBUTTON, 0};
    case ui::ControlKind::kLabel:
        return {L"STATIC", 0, 0};
    }
    return {L"STATIC", 0, 0};
}

DWORD TextStyle(const ui::ControlLooks& looks) {
    switch (looks.text) {
    case ui::TextPlace::kTopLeft:
        return SS_LEFT;
    case ui::TextPlace::kTopRight:
        return SS_RIGHT;
    case ui::TextPlace::kCentredLeft:
        // SS_CENTERIMAGE also keeps the text from wrapping, so this place suits single-line labels
        // only.
        return SS_LEFT | SS_CENTERIMAGE; // one line, centred in the control's height
    }
    return SS_LEFT;
}

// What the table's looks add to a control's class.
DWORD LooksStyle(const ui::ControlLayout& layout) {
    const ui::ControlLooks looks = ui::LooksOf(layout);
    DWORD style = looks.border ? WS_BORDER : 0;
    // The low style bits mean different things to each window class, so the SS_ styles may go to
    // labels only, and ES_READONLY below to text boxes only. SS_NOPREFIX shows an ampersand as
    // itself instead of underlining the letter after it.
    if (layout.kind == ui::ControlKind::kLabel) {
        style |= TextStyle(looks) | (looks.plain_text ? SS_NOPREFIX : 0);
    }
    if (layout.kind == ui::ControlKind::kTextBox && looks.locked) {
        style |= ES_READONLY;
    }
    // A control that another lies on leaves that place to it.
    return style | (ui::HasControlOnTop(layout) ? WS_CLIPSIBLINGS : 0);
}

// The dialog keys' groups, by the stacking, which is the tab order: each run of option buttons is
// one group and one stop of Tab (the group's first; the focus goes to the selected one), ended by
// the control after it.
std::map<std::string_view, DWORD> GroupStyles(const std::vector<const ui::ControlLayout*>& order) {
    // Only controls that start or end a run get an entry. For option A, option B, label C, A gets
    // WS_GROUP and WS_TABSTOP, B gets nothing, and C gets WS_GROUP, which closes the run. The keys
    // are views of the table's names, so the table must outlive the map.
    std::map<std::string_view, DWORD> styles;
    bool in_options = false;
    for (const ui::ControlLayout* control : order) {
        const bool option = control->kind == ui::ControlKind::kOptionButton;
        if (option && !in_options) {
            styles[control->name] = WS_GROUP | WS_TABSTOP;
        } else if (!option && in_options) {
            styles[control->name] = WS_GROUP;
        }
        in_options = option;
    }
    return styles;
}

std::int16_t ShiftCode(WPARAM keys) {
    // The codes add up: Shift with Ctrl gives 3, all three keys give 7. A mouse message's wParam
    // has no flag for Alt, so its state is asked for separately; a negative answer means the key
    // is down.
    return static_cast<std::int16_t>(((keys & MK_SHIFT) != 0 ? 1 : 0) |
                                     ((keys & MK_CONTROL) != 0 ? 2 : 0) |
                                     (GetKeyState(VK_MENU) < 0 ? 4 : 0));
}

// The button of a press message (1 left, 2 right, 4 middle), 0 for any other message.
std::int16_t ButtonCode(UINT message) {
    switch (message) {
    case WM_LBUTTONDOWN:
    // For a window class that takes double clicks, the second press arrives as this message
    // instead of another button-down, so it has to count as a press too.
    case WM_LBUTTONDBLCLK:
        return 1;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        return 2;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        return 4;
    default:
        return 0;
    }
}

std::vector<std::string> DroppedPaths(HDROP drop) {
    std::vector<std::string> paths;
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    const UINT count = DragQueryFileW(drop, 0xFFFF'FFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // The length leaves out the terminating null, but the buffer size passed below must
        // include it. The second call answers the units copied, again without the null, and the
        // resize cuts the text to that.
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        std::wstring path(length + 1, L'\0');
        path.resize(DragQueryFileW(drop, i, path.data(), length + 1));
        paths.push_back(files::Narrowed(path));
    }
    return paths;
}

// The left of the current entry's row, halfway down it, on the screen; the list's corner when it
// has no entries.
platform::ScreenPoint MenuKeyPlace(HWND list) {
    POINT at{0, 0};
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    if (count > 0) {
        LRESULT item = SendMessageW(list, LB_GETCARETINDEX, 0, 0);
        // A caret index outside the items falls back to the first entry, so that a row is there to
        // be measured.
        if (item < 0 || item >= count) {
            item = 0;
        }
        RECT row{};
        if (SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(item),
                         reinterpret_cast<LPARAM>(&row)) != LB_ERR) {
            // Still in the list's client coordinates: a row from 26 to 39 gives 32. If the row
            // cannot be measured, the point stays at the list's corner.
            at = POINT{row.left, (row.top + row.bottom) / 2};
        }
    }
    ClientToScreen(list, &at);
    return platform::ScreenPoint{at.x, at.y};
}

} // namespace

void MainWindow::RegisterWindowClass(HINSTANCE instance) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &MainWindow::WindowProc;
    window_class.hInstance = instance;
    // Both icons are loaded at the sizes the system asks for, so that a matching image in the
    // resource can be used without scaling.
    window_class.hIcon =
        static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    window_class.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconResource),
                                                         IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                         GetSystemMetrics(SM_CYSMICON), 0));
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    window_class.lpszClassName = kClassName;
    RegisterClassExW(&window_class);
}

MainWindow::MainWindow(ui::FrmMain& form, Win32Desktop& desktop, HINSTANCE instance,
                       int dots_per_inch)
    : form_(form), desktop_(desktop), dots_per_inch_(dots_per_inch),
      regular_(FormFont(false, dots_per_inch)), bold_(FormFont(true, dots_per_inch)) {
    RegisterWindowClass(instance);
    const PixelSize client = ClientSize(dots_per_inch_);
    RECT outer{0, 0, client.width, client.height};
    // Grows the wanted client area by the borders and caption. The rectangle's left and top may
    // become negative, so the window's size is taken as right minus left and bottom minus top.
    AdjustWindowRectEx(&outer, kStyle, FALSE, kExStyle);
    // The last argument hands this object to WindowProc, which needs it while CreateWindowExW is
    // still running.
    window_ =
        CreateWindowExW(kExStyle, kClassName, files::Widened(platform::kApplicationTitle).c_str(),
                        kStyle, CW_USEDEFAULT, CW_USEDEFAULT, outer.right - outer.left,
                        outer.bottom - outer.top, nullptr, nullptr, instance, this);
    assert(window_ != nullptr && "the main window can be created");
    SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(regular_.get()), FALSE);
    BuildControls();
    BindControls();
    desktop_.SetMainWindow(window_);
}

MainWindow::~MainWindow() {
    // The list's forwarding is emptied first, since its callback holds the handle of a list box
    // about to go.
    form_.windows().Forward(form_.List1_hWnd(), {});
    binding_.reset();
    desktop_.SetMainWindow(nullptr);
    // The user may have closed the window already. If not, clearing the pointer first sends the
    // messages of its destruction to the default procedure, so Handle does not run on a
    // half-destroyed object and no quit message is posted. The fonts are members and outlast the
    // controls destroyed here.
    if (IsWindow(window_) != 0) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
}

HWND MainWindow::control(std::string_view name) const {
    const auto found = controls_.find(name);
    return found == controls_.end() ? nullptr : found->second;
}

void MainWindow::BuildControls() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    // The dialog keys go by the stacking: it follows the tab order.
    const std::vector<const ui::ControlLayout*> stacking = ui::StackingOrder();
    const std::map<std::string_view, DWORD> groups = GroupStyles(stacking);
    // Ids run in table order without gaps: the third row gets 102. ColourStatic turns an id back
    // into a row by subtracting the first id, so the numbering and the table's order must stay in
    // step.
    int id = kFirstControlId;
    for (const ui::ControlLayout& layout : ui::kFrmMainLayout) {
        const ControlClass kind = ClassOf(layout);
        const PixelRect rect = ControlRect(layout, dots_per_inch_);
        const auto group = groups.find(layout.name);
        const DWORD style = WS_CHILD | WS_VISIBLE | kind.style | LooksStyle(layout) |
                            (group != groups.end() ? group->second : 0);
        // For a child window the menu argument carries its control id, which WM_COMMAND later
        // brings back to OnCommand.
        HWND child =
            CreateWindowExW(kind.ex_style, kind.window_class, L"", style, rect.left, rect.top,
                            rect.width, rect.height, window_,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        assert(child != nullptr && "every control can be created");
        SendMessageW(
            child, WM_SETFONT,
            reinterpret_cast<WPARAM>(ui::LooksOf(layout).bold ? bold_.get() : regular_.get()),
            FALSE);
        controls_.emplace(std::string(layout.name), child);
        report_.Control(layout.name, rect);
        ++id;
    }
    // Each put beneath the ones before it.
    for (const ui::ControlLayout* layout : stacking) {
        SetWindowPos(control(layout->name), HWND_BOTTOM, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

void MainWindow::BindControls() {
    BindList();
    // The handlers are added after this, so a notification that arrives while the binding is being
    // made finds no entry in commands_ and is dropped.
    binding_.emplace(form_, desktop_, static_cast<ui::ControlView&>(*this));
    // The user's clicks, once the controls show the models.
    for (const ui::ControlLayout& layout : ui::kFrmMainLayout) {
        HWND child = control(layout.name);
        if (layout.kind == ui::ControlKind::kPushCheckBox) {
            // The captured reference names the table's own row, not the loop's variable, so it
            // stays good after the loop.
            commands_[GetDlgCtrlID(child)] = [this, &layout](int code) {
                if (code != BN_CLICKED) {
                    return;
                }
                binding_->Clicked(layout);
                // A close asked for while Clicked was at work has been put off by Handle; this is
                // where it is made good.
                CloseIfAsked();
            };
        }
        if (layout.kind == ui::ControlKind::kOptionButton) {
            commands_[GetDlgCtrlID(child)] = [this, child, &layout](int code) {
                // An automatic option button checks itself before it sends BN_CLICKED, so the
                // state read here is the new one; a button that is not checked selects nothing.
                if (code == BN_CLICKED && SendMessageW(child, BM_GETCHECK, 0, 0) == BST_CHECKED) {
                    binding_->Selected(layout);
                }
            };
        }
    }
}

void MainWindow::ShowText(const ui::ControlLayout& layout, const std::string& text) {
    SetWindowTextW(control(layout.name), files::Widened(text).c_str());
    report_.Text(layout.name, text);
}

void MainWindow::ShowChecked(const ui::ControlLayout& layout, bool checked) {
    SendMessageW(control(layout.name), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void MainWindow::BindList() {
    HWND list = control("List1");
    // The callback keeps the list's handle by value; the destructor replaces it before the list
    // goes.
    form_.windows().Forward(form_.List1_hWnd(),
                            [list](std::uint32_t message, std::int32_t wparam, const char* lparam) {
                                return SendListMessage(list, message, wparam, lparam);
                            });
    // From here on ListProc sees the list's messages before the list box does; the last argument
    // is the object it hands them to.
    SetWindowSubclass(list, &MainWindow::ListProc, kListSubclass,
                      reinterpret_cast<DWORD_PTR>(this));
}

void MainWindow::ShowListChange() {
    HWND list = control("List1");
    const ui::ListBox& model = form_.List1;
    const ui::ListBox::Change change = model.last_change();
    const auto shown = static_cast<std::int64_t>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    // One insertion is enough only if the box lacks exactly that item. With 5 items in the model
    // and 4 shown, the new one goes in at its index; with 3 shown, an earlier change has not
    // reached the box and everything is filled in again.
    if (change.kind == ui::ListBox::Change::Kind::kInserted && shown + 1 == model.count()) {
        SendMessageW(list, LB_INSERTSTRING, static_cast<WPARAM>(change.index),
                     reinterpret_cast<LPARAM>(files::Widened(model.item(change.index)).c_str()));
    } else {
        // Drawing is off during the refill so that the list does not repaint for each item.
        // Turning it on again does not paint what was missed, hence the InvalidateRect.
        SendMessageW(list, WM_SETREDRAW, FALSE, 0);
        SendMessageW(list, LB_RESETCONTENT, 0, 0);
        for (std::int64_t i = 0; i < model.count(); ++i) {
            // The box has no LBS_SORT, so this appends, and its indexes match the model's.
            SendMessageW(list, LB_ADDSTRING, 0,
                         reinterpret_cast<LPARAM>(files::Widened(model.item(i)).c_str()));
        }
        SendMessageW(list, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(list, nullptr, TRUE);
    }
    report_.Text("List1", std::to_string(model.count()));
}

void MainWindow::CentreOnScreen() {
    // There are 1440 twips to an inch, so a pixel is 15 twips at 96 dots per inch, and a screen
    // 1920 pixels wide counts as 28,800.
    const double twips_per_pixel = static_cast<double>(ui::kTwipsPerInch) / dots_per_inch_;
    RECT outer{};
    GetWindowRect(window_, &outer);
    const ui::WindowPlace place =
        ui::CentredPlace(static_cast<float>(GetSystemMetrics(SM_CXSCREEN) * twips_per_pixel),
                         static_cast<float>(GetSystemMetrics(SM_CYSCREEN) * twips_per_pixel),
                         static_cast<float>((outer.right - outer.left) * twips_per_pixel),
                         static_cast<float>((outer.bottom - outer.top) * twips_per_pixel));
    // Back from twips to whole pixels: 4,507 twips at 15 to the pixel is 300.47, placed at 300.
    // The size arguments are ignored because of SWP_NOSIZE.
    SetWindowPos(window_, nullptr, static_cast<int>(std::lround(place.left / twips_per_pixel)),
                 static_cast<int>(std::lround(place.top / twips_per_pixel)), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::Show(int show_command) {
    ShowWindow(window_, show_command);
    UpdateWindow(window_);
    // Remembered before the focus is set, so that WM_ACTIVATE has a control to return to. Until
    // now focus_ gives it none.
    focus_ = control("List1");
    SetFocus(focus_);
    ReportPlace();
}

void MainWindow::ReportPlace() {
    if (!report_.enabled()) {
        return;
    }
    RECT client{};
    GetClientRect(window_, &client);
    POINT origin{0, 0};
    ClientToScreen(window_, &origin);
    // A client rectangle starts at 0, 0, so its right and bottom are the width and height; only
    // the origin needs converting to the screen.
    report_.Client(PixelRect{origin.x, origin.y, client.right, client.bottom});
}

void MainWindow::CloseIfAsked() {
    // All three must hold: a quit was asked for, no run is still going on, and the window has not
    // been destroyed meanwhile.
    if (desktop_.QuitRequested() && !form_.running() && IsWindow(window_) != 0) {
        DestroyWindow(window_);
    }
}

void MainWindow::OnCommand(int id, int code) {
    const auto found = commands_.find(id);
    if (found != commands_.end()) {
        // A copy: the handler may run for long and take nested messages meanwhile.
        const std::function<void(int)> command = found->second;
        command(code);
    }
}

// Read-only text boxes send WM_CTLCOLORSTATIC as labels do, so they come here too. The text's
// background colour covers only the letters' cells and the returned brush the rest, so the two
// must agree. The system owns these brushes; they are not to be deleted.
LRESULT MainWindow::ColourStatic(HDC dc, HWND child) {
    const int index = GetDlgCtrlID(child) - kFirstControlId;
    // A child whose id lies outside the table's range gets the default colours rather than another
    // row's.
    if (index < 0 || index >= static_cast<int>(ui::kFrmMainLayout.size())) {
        return DefWindowProcW(window_, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                              reinterpret_cast<LPARAM>(child));
    }
    switch (ui::kFrmMainLayout[static_cast<std::size_t>(index)].colours) {
    case ui::Colours::kWindow:
        break;
    case ui::Colours::kTooltip:
        SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
        SetBkColor(dc, GetSysColor(COLOR_INFOBK));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_INFOBK));
    case ui::Colours::kBlueText:
        SetTextColor(dc, RGB(0, 0, 255));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    return DefWindowProcW(window_, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                          reinterpret_cast<LPARAM>(child));
}

LRESULT CALLBACK MainWindow::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        auto* created = static_cast<MainWindow*>(create->lpCreateParams);
        // CreateWindowExW has not returned yet, but Handle passes window_ to the default
        // procedure, so it has to be set now.
        created->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Some messages, such as WM_GETMINMAXINFO, come before WM_NCCREATE, and others after the
    // pointer has been cleared; neither has an object to go to.
    if (self == nullptr) {
        return DefWindowProcW(window, message, wparam, lparam);
    }
    return self->Handle(message, wparam, lparam);
}

LRESULT MainWindow::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
    // Cases that return have dealt with the message; those that break, such as WM_MOVE, also get
    // the default handling below.
    switch (message) {
    case WM_COMMAND:
        OnCommand(LOWORD(wparam), HIWORD(wparam));
        return 0;
    case WM_CTLCOLORSTATIC:
        return ColourStatic(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam));
    case WM_ACTIVATE:
        // The focus leaves with the window and comes back to the control that had it.
        if (LOWORD(wparam) == WA_INACTIVE) {
            // Only a child's focus is remembered; otherwise the control noted earlier stays the
            // one to return to.
            if (HWND focus = GetFocus(); focus != nullptr && IsChild(window_, focus) != 0) {
                focus_ = focus;
            }
        } else if (focus_ != nullptr) {
            SetFocus(focus_);
        }
        return 0;
    case WM_MOVE:
        ReportPlace();
        break;
    case WM_CLOSE:
        // Closing during a run stops it at its next hand-over; the window closes once it has.
        if (form_.running()) {
            desktop_.RequestQuit();
            return 0;
        }
        DestroyWindow(window_);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case Win32Desktop::kRunPostedMessage:
        desktop_.RunPosted();
        return 0;
    case WM_NCDESTROY:
        // Tasks posted from now on have no window to wake.
        desktop_.SetMainWindow(nullptr);
        // Messages after this go to the default procedure. The object itself lives on, and its
        // destructor finds the window gone through IsWindow.
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        break;
    default:
        break;
    }
    return DefWindowProcW(window_, message, wparam, lparam);
}

LRESULT CALLBACK MainWindow::ListProc(HWND list, UINT message, WPARAM wparam, LPARAM lparam,
                                      UINT_PTR /*id*/, DWORD_PTR self) {
    return reinterpret_cast<MainWindow*>(self)->HandleList(list, message, wparam, lparam);
}

LRESULT MainWindow::HandleList(HWND list, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCDESTROY) {
        // A subclass has to be taken off before its window is gone; the message still goes on, so
        // that the list box can clean up.
        RemoveWindowSubclass(list, &MainWindow::ListProc, kListSubclass);
        return DefSubclassProc(list, message, wparam, lparam);
    }
    if (message == WM_DROPFILES) {
        const auto drop = reinterpret_cast<HDROP>(wparam);
        const std::vector<std::string> paths = DroppedPaths(drop);
        // The paths are copies by now, so the drop's memory can be freed before the form starts
        // work on them.
        DragFinish(drop);
        form_.List1_DropFiles(paths);
        return 0;
    }
    // The Menu key or Shift+F10 (no place given); the right button's press has offered the menu
    // already.
    if (message == WM_CONTEXTMENU) {
        // Keyboard requests carry -1 instead of a position. Others end here without a menu, so
        // that a right click does not offer a second one.
        if (lparam == -1) {
            form_.List1_MenuKey(MenuKeyPlace(list));
        }
        return 0;
    }
    // A press anywhere over the list counts, the blank area below the last entry too; it goes
    // on to the list afterwards.
    if (const std::int16_t button = ButtonCode(message); button != 0) {
        const double twips_per_pixel = static_cast<double>(ui::kTwipsPerInch) / dots_per_inch_;
        // The halves are signed: 0xFFFF means -1, one pixel left of the list, and becomes -15
        // twips at 96 dots per inch. Without the cast to short it would count as 65,535 pixels.
        const auto x = static_cast<float>(static_cast<short>(LOWORD(lparam)) * twips_per_pixel);
        const auto y = static_cast<float>(static_cast<short>(HIWORD(lparam)) * twips_per_pixel);
        form_.List1_MouseDown(button, ShiftCode(wparam), x, y);
        // The form's handler may have led to the window being closed; a list that no longer exists
        // must not be given the press.
        if (IsWindow(list) == 0) {
            return 0;
        }
    }
    return DefSubclassProc(list, message, wparam, lparam);
}

} // namespace tarvel::win32
