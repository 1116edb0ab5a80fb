/*
 * Starts only when a display is there, builds the application, the services and the form as
 * locals, then gives control to the event loop until it ends. Locals are destroyed in reverse
 * order, so the window and the form go before the services passed to them, while the application
 * still exists.
 */
#include "qt/run_window.h"

#include "dialogs/dialog_platform.h"
#include "files/file_access.h"
#include "files/process_umask.h"
#include "files/system_calls.h"
#include "platform/window_display.h"
#include "qt/accessibility.h"
#include "qt/close_from_outside.h"
#include "qt/fonts.h"
#include "qt/main_window.h"
#include "qt/qt_desktop.h"
#include "ui/frm_main.h"

#include <QApplication>
#include <QScreen>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace tarvel::qt {

int RunWindow(int argc, char** argv) {
    if (!platform::DisplayAvailable(std::vector<std::string>(argv + 1, argv + argc))) {
        std::cerr << platform::kNoDisplayLine << '\n';
        return 2;
    }
    files::PosixSystemCalls calls;
    // Before the toolkit starts any thread (see ProcessUmask).
    const mode_t umask = files::ProcessUmask(calls);
    // The installed desktop entry's name, so that docks and task bars show its icon and name.
    QGuiApplication::setDesktopFileName(QStringLiteral(TARVEL_APP_ID));
    QApplication application(argc, argv);
    LoadTahoma();
    InstallAccessibility();

    files::FileAccess files(calls);
    QtDesktop desktop;
    dialogs::DialogPlatform dialog_platform(desktop);
    ui::FrmMain form(ui::FormServices{
        .desktop = desktop, .files = files, .dialogs = dialog_platform.services(), .umask = umask});
    // Without a primary screen the window is laid out for 96 dots per inch.
    const QScreen* screen = QGuiApplication::primaryScreen();
    MainWindow window(form, desktop, screen != nullptr ? screen->logicalDotsPerInch() : 96.0);
    // Held in a local so that it lasts through the event loop and goes before the window it was
    // made from.
    const auto end_signals = CloseOnEndSignals(window);
    window.CentreOnScreen();
    window.show();
    window.control("List1")->setFocus();
    return QApplication::exec();
}

} // namespace tarvel::qt
