#include "win32/main_window.h"

#include "files/windows/wide_text.h"
#include "ui/form_load.h"
#include "ui/frm_main_layout.h"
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

// Top to bottom: the tab order of the controls that take the focus, then the labels (Label2
// over Label3, which it lies on), then the frames beneath everything they hold.
constexpr std::string_view kZOrder[] = {"List1",   "Check1",  "Text1",  "Check2", "Check3",
                                        "Option1", "Option2", "Label1", "Label2", "Label3",
                                        "Label4",  "Label5",  "Frame1", "Frame2", "Frame3"};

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
        return {L"EDIT", ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE};
    case ui::ControlKind::kOptionButton:
        return {L"BUTTON", BS_AUTORADIOBUTTON, 0};
    case ui::ControlKind::kLabel:
        return {L"STATIC", SS_LEFT | SS_NOPREFIX, 0};
    }
    return {L"STATIC", 0, 0};
}

// What the table's settings add for single controls.
DWORD ExtraStyle(std::string_view name) {
    if (name == "Option1") {
        return WS_GROUP | WS_TABSTOP; // the group's first; the focus goes to the selected one
    }
    if (name == "Label1") {
        // A single-line border; the text centred in the line's height. It also ends the
        // option group.
        return WS_BORDER | SS_CENTERIMAGE | WS_GROUP;
    }
    if (name == "Label3") {
        return WS_BORDER | WS_CLIPSIBLINGS; // Label2 lies on it
    }
    if (name == "Label5") {
        return SS_RIGHT;
    }
    return 0;
}

bool UsesTooltipColours(std::string_view name) {
    return name == "Label2" || name == "Label3";
}

bool UsesBlueText(std::string_view name) {
    return name == "Label4" || name == "Label5";
}

std::int16_t ShiftCode(WPARAM keys) {
    return static_cast<std::int16_t>(((keys & MK_SHIFT) != 0 ? 1 : 0) |
                                     ((keys & MK_CONTROL) != 0 ? 2 : 0) |
                                     (GetKeyState(VK_MENU) < 0 ? 4 : 0));
}

// The button of a press message (1 left, 2 right, 4 middle), 0 for any other message.
std::int16_t ButtonCode(UINT message) {
    switch (message) {
    case WM_LBUTTONDOWN:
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
    const UINT count = DragQueryFileW(drop, 0xFFFF'FFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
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
        if (item < 0 || item >= count) {
            item = 0;
        }
        RECT row{};
        if (SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(item),
                         reinterpret_cast<LPARAM>(&row)) != LB_ERR) {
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
    AdjustWindowRectEx(&outer, kStyle, FALSE, kExStyle);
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
    form_.windows().Forward(form_.List1_hWnd(), {});
    for (auto& [signal, id] : connections_) {
        signal->Disconnect(id);
    }
    desktop_.SetMainWindow(nullptr);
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
    int id = kFirstControlId;
    for (const ui::ControlLayout& layout : ui::kFrmMainLayout) {
        const ControlClass kind = ClassOf(layout);
        const PixelRect rect = ControlRect(layout, dots_per_inch_);
        HWND child =
            CreateWindowExW(kind.ex_style, kind.window_class, L"",
                            WS_CHILD | WS_VISIBLE | kind.style | ExtraStyle(layout.name), rect.left,
                            rect.top, rect.width, rect.height, window_,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        assert(child != nullptr && "every control can be created");
        SendMessageW(child, WM_SETFONT,
                     reinterpret_cast<WPARAM>(layout.bold ? bold_.get() : regular_.get()), FALSE);
        controls_.emplace(std::string(layout.name), child);
        report_.Control(layout.name, rect);
        ++id;
    }
    // Each put beneath the ones before it.
    for (std::string_view name : kZOrder) {
        SetWindowPos(control(name), HWND_BOTTOM, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

void MainWindow::Watch(ui::Signal& signal, ui::Signal::Slot slot) {
    slot();
    connections_.emplace_back(&signal, signal.Connect(std::move(slot)));
}

void MainWindow::BindText(std::string_view name, ui::Signal& changed,
                          std::function<const std::string&()> text) {
    HWND child = control(name);
    Watch(changed, [this, child, label = std::string(name), text = std::move(text)] {
        SetWindowTextW(child, files::Widened(text()).c_str());
        report_.Text(label, text());
    });
}

void MainWindow::BindCaption(std::string_view name, ui::Caption& model) {
    BindText(name, model.Changed, [&model]() -> const std::string& { return model.caption(); });
}

void MainWindow::BindControls() {
    BindCaption("Frame1", form_.Frame1);
    BindCaption("Frame2", form_.Frame2);
    BindCaption("Frame3", form_.Frame3);
    BindCaption("Label1", form_.Label1);
    BindCaption("Label2", form_.Label2);
    BindCaption("Label3", form_.Label3);
    BindCaption("Label4", form_.Label4);
    BindCaption("Label5", form_.Label5);
    BindText("Text1", form_.Text1.Changed,
             [this]() -> const std::string& { return form_.Text1.text(); });
    BindPushButton("Check1", form_.Check1);
    BindPushButton("Check2", form_.Check2);
    BindPushButton("Check3", form_.Check3);
    BindOption("Option1", form_.Option1);
    BindOption("Option2", form_.Option2);
    BindList();
}

void MainWindow::BindPushButton(std::string_view name, ui::PushCheckBox& model) {
    HWND button = control(name);
    SetWindowTextW(button, files::Widened(model.caption()).c_str());
    const auto show = [button, &model] {
        SendMessageW(button, BM_SETCHECK, model.checked() ? BST_CHECKED : BST_UNCHECKED, 0);
    };
    Watch(model.Changed, show);
    // The model decides: a click becomes the model's click, and the button shows its value.
    commands_[GetDlgCtrlID(button)] = [this, &model, show](int code) {
        if (code != BN_CLICKED) {
            return;
        }
        model.UserClick();
        show();
        CloseIfAsked();
    };
}

void MainWindow::BindOption(std::string_view name, ui::OptionButton& model) {
    HWND option = control(name);
    SetWindowTextW(option, files::Widened(model.caption()).c_str());
    Watch(model.Changed, [option, &model] {
        SendMessageW(option, BM_SETCHECK, model.value() ? BST_CHECKED : BST_UNCHECKED, 0);
    });
    commands_[GetDlgCtrlID(option)] = [option, &model](int code) {
        if (code == BN_CLICKED && SendMessageW(option, BM_GETCHECK, 0, 0) == BST_CHECKED) {
            model.SetValue(true);
        }
    };
}

void MainWindow::BindList() {
    HWND list = control("List1");
    Watch(form_.List1.Changed, [this] { FollowList(); });
    form_.windows().Forward(form_.List1_hWnd(),
                            [list](std::uint32_t message, std::int32_t wparam, const char* lparam) {
                                return SendListMessage(list, message, wparam, lparam);
                            });
    SetWindowSubclass(list, &MainWindow::ListProc, kListSubclass,
                      reinterpret_cast<DWORD_PTR>(this));
}

void MainWindow::FollowList() {
    HWND list = control("List1");
    const ui::ListBox& model = form_.List1;
    const ui::ListBox::Change change = model.last_change();
    const auto shown = static_cast<std::int64_t>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    if (change.kind == ui::ListBox::Change::Kind::kInserted && shown + 1 == model.count()) {
        SendMessageW(list, LB_INSERTSTRING, static_cast<WPARAM>(change.index),
                     reinterpret_cast<LPARAM>(files::Widened(model.item(change.index)).c_str()));
    } else {
        SendMessageW(list, WM_SETREDRAW, FALSE, 0);
        SendMessageW(list, LB_RESETCONTENT, 0, 0);
        for (std::int64_t i = 0; i < model.count(); ++i) {
            SendMessageW(list, LB_ADDSTRING, 0,
                         reinterpret_cast<LPARAM>(files::Widened(model.item(i)).c_str()));
        }
        SendMessageW(list, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(list, nullptr, TRUE);
    }
    report_.Text("List1", std::to_string(model.count()));
}

void MainWindow::CentreOnScreen() {
    const double twips_per_pixel = static_cast<double>(ui::kTwipsPerInch) / dots_per_inch_;
    RECT outer{};
    GetWindowRect(window_, &outer);
    const ui::WindowPlace place =
        ui::CentredPlace(static_cast<float>(GetSystemMetrics(SM_CXSCREEN) * twips_per_pixel),
                         static_cast<float>(GetSystemMetrics(SM_CYSCREEN) * twips_per_pixel),
                         static_cast<float>((outer.right - outer.left) * twips_per_pixel),
                         static_cast<float>((outer.bottom - outer.top) * twips_per_pixel));
    SetWindowPos(window_, nullptr, static_cast<int>(std::lround(place.left / twips_per_pixel)),
                 static_cast<int>(std::lround(place.top / twips_per_pixel)), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::Show(int show_command) {
    ShowWindow(window_, show_command);
    UpdateWindow(window_);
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
    report_.Client(PixelRect{origin.x, origin.y, client.right, client.bottom});
}

void MainWindow::CloseIfAsked() {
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

LRESULT MainWindow::ColourStatic(HDC dc, HWND child) {
    const int index = GetDlgCtrlID(child) - kFirstControlId;
    if (index < 0 || index >= static_cast<int>(ui::kFrmMainLayout.size())) {
        return DefWindowProcW(window_, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                              reinterpret_cast<LPARAM>(child));
    }
    const std::string_view name = ui::kFrmMainLayout[static_cast<std::size_t>(index)].name;
    if (UsesTooltipColours(name)) {
        SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
        SetBkColor(dc, GetSysColor(COLOR_INFOBK));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_INFOBK));
    }
    if (UsesBlueText(name)) {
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
        created->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) {
        return DefWindowProcW(window, message, wparam, lparam);
    }
    return self->Handle(message, wparam, lparam);
}

LRESULT MainWindow::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_COMMAND:
        OnCommand(LOWORD(wparam), HIWORD(wparam));
        return 0;
    case WM_CTLCOLORSTATIC:
        return ColourStatic(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam));
    case WM_ACTIVATE:
        // The focus leaves with the window and comes back to the control that had it.
        if (LOWORD(wparam) == WA_INACTIVE) {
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
        RemoveWindowSubclass(list, &MainWindow::ListProc, kListSubclass);
        return DefSubclassProc(list, message, wparam, lparam);
    }
    if (message == WM_DROPFILES) {
        const auto drop = reinterpret_cast<HDROP>(wparam);
        const std::vector<std::string> paths = DroppedPaths(drop);
        DragFinish(drop);
        form_.List1_DropFiles(paths);
        return 0;
    }
    // The Menu key or Shift+F10 (no place given); the right button's press has offered the menu
    // already.
    if (message == WM_CONTEXTMENU) {
        if (lparam == -1) {
            form_.List1_MenuKey(MenuKeyPlace(list));
        }
        return 0;
    }
    // A press anywhere over the list counts, the blank area below the last entry too; it goes
    // on to the list afterwards.
    if (const std::int16_t button = ButtonCode(message); button != 0) {
        const double twips_per_pixel = static_cast<double>(ui::kTwipsPerInch) / dots_per_inch_;
        const auto x = static_cast<float>(static_cast<short>(LOWORD(lparam)) * twips_per_pixel);
        const auto y = static_cast<float>(static_cast<short>(HIWORD(lparam)) * twips_per_pixel);
        form_.List1_MouseDown(button, ShiftCode(wparam), x, y);
        if (IsWindow(list) == 0) {
            return 0;
        }
    }
    return DefSubclassProc(list, message, wparam, lparam);
}

} // namespace tarvel::win32
