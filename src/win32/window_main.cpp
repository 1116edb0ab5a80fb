// tarvel-window.exe: the window of Tarvel on Windows, the same form and run as on Linux over the
// system's own controls, dialogs and menus.

#include "dialogs/dialog_platform.h"
#include "files/file_access.h"
#include "files/windows/system_calls.h"
#include "ui/frm_main.h"
#include "win32/gdi_object.h"
#include "win32/main_window.h"
#include "win32/win32_desktop.h"

#include <commctrl.h>
#include <objbase.h>

namespace {

// The folder browser needs COM on the window's thread.
class ComApartment {
public:
    ComApartment() : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComApartment() {
        if (initialised_) {
            CoUninitialize();
        }
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool initialised_;
};

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*command_line*/,
                    int show_command) {
    using namespace tarvel;
    // The controls in the system's visual style (the manifest asks for Common Controls 6).
    INITCOMMONCONTROLSEX common_controls{sizeof common_controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&common_controls);
    const ComApartment com;

    files::WindowsSystemCalls calls;
    files::FileAccess files(calls);
    win32::Win32Desktop desktop;
    dialogs::DialogPlatform dialog_platform(desktop);
    ui::FrmMain form(ui::FormServices{
        .desktop = desktop, .files = files, .dialogs = dialog_platform.services()});
    win32::MainWindow window(form, desktop, instance, win32::SystemDotsPerInch());
    window.CentreOnScreen();
    window.Show(show_command);

    MSG msg{};
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        win32::DispatchOne(window.hwnd(), msg);
    }
    return static_cast<int>(msg.wParam);
}
