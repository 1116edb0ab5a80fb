/*
 * Puts up a modal message box made of ordinary child controls and blocks the caller until it is
 * closed. ShowMessageDialog gathers the pixel sizes, has LayoutMessage turn them into rectangles,
 * creates the window and its controls from these and then runs a message loop of its own. The
 * window procedure shares one flag with that loop through the window's user data: closing only
 * sets the flag, and the code after the loop does the tearing down. Measuring comes before
 * creation, since the outer size depends on the texts.
 */
#include "win32/message_dialog.h"

#include "files/windows/wide_text.h"
#include "platform/desktop.h"
#include "win32/gdi_object.h"
#include "win32/message_layout.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace tarvel::win32 {
namespace {

constexpr wchar_t kClassName[] = L"TarvelMessage";
// Must differ from IDOK and IDCANCEL: the box's notifications arrive as WM_COMMAND too and would
// otherwise close the dialog.
constexpr int kDetailsId = 101;
// Used both to compute the frame and to create the window; if the two differed, the client area
// would not have the size laid out.
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME;

struct DialogState {
    bool done = false;
};

// The state is null for messages that come while the window is being created, before the pointer
// is stored, and during destruction, after it is cleared. Escape arrives as IDCANCEL from
// IsDialogMessageW although no button has that id.
LRESULT CALLBACK DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {
            if (state != nullptr) {
                state->done = true;
            }
            return 0;
        }
        break;
    case WM_CLOSE:
        if (state != nullptr) {
            state->done = true;
        }
        // Not passed on to DefWindowProcW, which would destroy the window here, before the owner
        // is enabled again.
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

void RegisterDialogClass(HINSTANCE instance) {
    WNDCLASSEXW window_class{};
    // The class stays registered after the first dialog, so later ones stop here.
    if (GetClassInfoExW(instance, kClassName, &window_class) != 0) {
        return;
    }
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = DialogProc;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    window_class.lpszClassName = kClassName;
    RegisterClassExW(&window_class);
}

// Line breaks as the edit control shows them.
std::wstring WithCrLf(std::string_view text) {
    std::string lines;
    for (char c : text) {
        if (c == '\n') {
            lines += '\r';
        }
        lines += c;
    }
    return files::Widened(lines);
}

// MulDiv rounds to the nearest: 11 pixels at 144 dots per inch are 16.5 and become 17.
int Scaled(int pixels_at_96, int dots_per_inch) {
    return MulDiv(pixels_at_96, dots_per_inch, 96);
}

RECT WorkArea() {
    // The whole primary screen stands in if the query below fails.
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

// Measures the texts in the dialog's font.
void Measure(HFONT font, const std::wstring& text, const std::wstring& details,
             MessageMetrics& metrics) {
    // Reads max_text_width and has_details, so the caller sets these first.
    HDC dc = GetDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, font);
    RECT text_rect{0, 0, metrics.max_text_width, 0};
    // Draws nothing: the rectangle takes the size of the wrapped text, and becomes wider than
    // max_text_width if a single word does not fit. DT_NOPREFIX goes with the static control's
    // SS_NOPREFIX, so that an ampersand is measured as it is shown.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &text_rect,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    metrics.text = PixelSize{text_rect.right, text_rect.bottom};
    TEXTMETRICW font_metrics{};
    GetTextMetricsW(dc, &font_metrics);
    metrics.line_height = font_metrics.tmHeight;
    int widest = 0;
    int lines = 0;
    // The test is "at most", so that the empty line after a final break counts: for one letter and
    // CR LF, 3 characters, from goes 0, 3, 5 and gives two lines.
    for (std::size_t from = 0; metrics.has_details && from <= details.size();) {
        std::size_t end = details.find(L'\r', from);
        if (end == std::wstring::npos) {
            end = details.size();
        }
        SIZE size{};
        GetTextExtentPoint32W(dc, details.c_str() + from, static_cast<int>(end - from), &size);
        widest = std::max(widest, static_cast<int>(size.cx));
        ++lines;
        from = end + 2; // past CR LF
    }
    // A little room after the widest line, so that it is not cut by the box's margin.
    metrics.details =
        PixelSize{widest + 2 * font_metrics.tmAveCharWidth, lines * metrics.line_height};
    // A font still selected into a device context cannot be deleted, so the old one goes back
    // first.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
}

HWND Child(HWND parent, const wchar_t* window_class, const std::wstring& text, DWORD style,
           DWORD ex_style, const PixelRect& rect, int id, HFONT font) {
    HWND child = CreateWindowExW(
        ex_style, window_class, text.c_str(), WS_CHILD | WS_VISIBLE | style, rect.left, rect.top,
        rect.width, rect.height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
        GetModuleHandleW(nullptr), nullptr);
    if (child != nullptr && font != nullptr) {
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    return child;
}

// Centred over the owner (or the work area), then moved fully into the work area.
POINT Place(HWND owner, SIZE outer, const RECT& area) {
    RECT over = area;
    if (owner != nullptr && IsWindowVisible(owner) && !IsIconic(owner)) {
        GetWindowRect(owner, &over);
    }
    LONG left = over.left + (over.right - over.left - outer.cx) / 2;
    LONG top = over.top + (over.bottom - over.top - outer.cy) / 2;
    // In a work area from 0 to 1920, a dialog 400 wide placed at 1600 moves to 1520. The outer max
    // wins, so a dialog larger than the area keeps its top left corner in view.
    left = std::max(area.left, std::min(left, area.right - outer.cx));
    top = std::max(area.top, std::min(top, area.bottom - outer.cy));
    return POINT{left, top};
}

} // namespace

void ShowMessageDialog(HWND owner, const platform::Message& message) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    RegisterDialogClass(instance);
    const int dots_per_inch = SystemDotsPerInch();

    NONCLIENTMETRICSW nonclient{};
    nonclient.cbSize = sizeof nonclient;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof nonclient, &nonclient, 0);
    // The controls use this font without owning it, so it has to outlive them; DestroyWindow
    // removes them before the function returns.
    const Font font(CreateFontIndirectW(&nonclient.lfMessageFont));

    const std::wstring text = WithCrLf(message.text);
    const std::wstring details = WithCrLf(message.details);
    const RECT area = WorkArea();
    // A client area of 100 by 100 grows by the frame; taking the 100 off again below leaves the
    // frame alone.
    RECT frame{0, 0, 100, 100};
    AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);

    MessageMetrics metrics;
    metrics.work_area = PixelSize{area.right - area.left, area.bottom - area.top};
    metrics.frame = PixelSize{frame.right - frame.left - 100, frame.bottom - frame.top - 100};
    metrics.has_details = !details.empty();
    metrics.has_icon = message.warning;
    metrics.icon = GetSystemMetrics(SM_CXICON);
    metrics.margin = Scaled(11, dots_per_inch);
    metrics.edit_border = 2 * GetSystemMetrics(SM_CXEDGE) + Scaled(4, dots_per_inch);
    metrics.scroll_bar = GetSystemMetrics(SM_CXVSCROLL);
    metrics.button = PixelSize{Scaled(75, dots_per_inch), Scaled(23, dots_per_inch)};
    metrics.min_width = Scaled(280, dots_per_inch);
    metrics.max_text_width = Scaled(460, dots_per_inch);
    Measure(font.get(), text, details, metrics);
    const MessageLayout layout = LayoutMessage(metrics);

    const SIZE outer{layout.client.width + metrics.frame.width,
                     layout.client.height + metrics.frame.height};
    const POINT at = Place(owner, outer, area);
    HWND dialog =
        CreateWindowExW(kExStyle, kClassName, files::Widened(platform::kApplicationTitle).c_str(),
                        kStyle, at.x, at.y, outer.cx, outer.cy, owner, nullptr, instance, nullptr);
    if (dialog == nullptr) {
        return;
    }
    DialogState state;
    SetWindowLongPtrW(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));

    if (message.warning) {
        HWND icon = Child(dialog, L"STATIC", L"", SS_ICON, 0, layout.icon, 0, nullptr);
        SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, IDI_WARNING)),
                     0);
    }
    Child(dialog, L"STATIC", text, SS_LEFT | SS_NOPREFIX, 0, layout.text, 0, font.get());
    if (metrics.has_details) {
        Child(dialog, L"EDIT", details,
              ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP,
              WS_EX_CLIENTEDGE, layout.details, kDetailsId, font.get());
    }
    HWND ok = Child(dialog, L"BUTTON", L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 0,
                    layout.button, IDOK, font.get());
    if (message.warning) {
        MessageBeep(MB_ICONWARNING);
    }

    // Modal: the owner takes no input until the dialog is closed.
    const bool owner_enabled = owner != nullptr && IsWindowEnabled(owner) != 0;
    if (owner_enabled) {
        EnableWindow(owner, FALSE);
    }
    ShowWindow(dialog, SW_SHOW);
    SetFocus(ok);
    MSG msg{};
    while (!state.done) {
        // No window filter: the thread's other windows, the disabled owner among them, still get
        // their messages and repaint while the dialog waits.
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            // The program is asked to end: the quit goes on to the main loop.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (got < 0) {
            break;
        }
        if (IsDialogMessageW(dialog, &msg) == 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // The owner is enabled before the dialog goes, so that it becomes the active window again.
    if (owner_enabled) {
        EnableWindow(owner, TRUE);
    }
    SetWindowLongPtrW(dialog, GWLP_USERDATA, 0);
    DestroyWindow(dialog);
}

} // namespace tarvel::win32
