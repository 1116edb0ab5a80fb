// Times one run from the real window, offscreen: the files are listed, the folder and the
// direction set, "Start" is clicked, and the closing message box is answered at once. Prints the
// seconds from the click to the box, so the cost of the window's hand-overs can be compared with
// batch mode on the same files, and the longest time in milliseconds that the window went without
// processing its events, which is how long a click could wait.
// Usage: window_run unix2dos|dos2unix OUTPUT_FOLDER FILE...

#include "dialogs/dialog_platform.h"
#include "files/file_access.h"
#include "files/system_calls.h"
#include "qt/fonts.h"
#include "qt/main_window.h"
#include "qt/message_dialog.h"
#include "qt/qt_desktop.h"
#include "ui/frm_main.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: window_run unix2dos|dos2unix OUTPUT_FOLDER FILE...\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    tarvel::qt::LoadTahoma();

    tarvel::files::PosixSystemCalls calls;
    tarvel::files::FileAccess files(calls);
    tarvel::qt::QtDesktop desktop;
    tarvel::dialogs::DialogPlatform dialog_platform(desktop);
    tarvel::ui::FrmMain form(tarvel::ui::FormServices{desktop, files, dialog_platform.services()});
    tarvel::qt::MainWindow window(form, desktop, 96.0);
    window.show();
    // The window is drawn before the run, as it is long before anyone clicks "Start"; the first
    // drawing is not the run's to wait for.
    QCoreApplication::processEvents();

    for (int i = 3; i < argc; ++i) {
        const std::filesystem::path path = std::filesystem::absolute(argv[i]);
        form.AddInputEntries(path.parent_path().string(), {path.filename().string()}, 1);
    }
    form.Text1.SetText(argv[2]);
    (std::string(argv[1]) == "dos2unix" ? form.Option2 : form.Option1).SetValue(true);

    std::chrono::steady_clock::time_point done{};
    auto* answer = new QTimer(&application);
    QObject::connect(answer, &QTimer::timeout, answer, [&] {
        if (auto* box =
                dynamic_cast<tarvel::qt::MessageDialog*>(QApplication::activeModalWidget())) {
            done = std::chrono::steady_clock::now();
            answer->stop();
            box->accept();
        }
    });
    answer->start(1);

    // A zero timer fires each time the event loop runs; the longest gap between two firings is
    // the window's worst wait.
    auto last_tick = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration longest_gap{};
    auto* tick = new QTimer(&application);
    QObject::connect(tick, &QTimer::timeout, tick, [&] {
        const auto now = std::chrono::steady_clock::now();
        longest_gap = std::max(longest_gap, now - last_tick);
        last_tick = now;
    });
    tick->start(0);

    const auto start = std::chrono::steady_clock::now();
    last_tick = start;
    static_cast<QPushButton*>(window.control("Check3"))->click();
    tick->stop();
    std::printf("%.3f %.1f\n", std::chrono::duration<double>(done - start).count(),
                std::chrono::duration<double, std::milli>(longest_gap).count());
    return form.last_run().failures.empty() ? 0 : 1;
}
