// How long "Browse For Files" takes for one selection of many files: the open-files dialog's
// answer parsed and sorted, each name searched in the list and added, the caption set, with the
// real window's list view following the list (offscreen). Names come shuffled and in mixed case,
// the hard case for keeping the list sorted. Prints the seconds for each size.
// With --run DIR, the files are made for real in DIR/src (a line each) and "Start" converts
// them all into DIR/out, to show that a run works at that size too.
// Usage: browse_scale [--run DIR] [SIZE...]   (default 10000 100000)

#include "dialogs/dialog_platform.h"
#include "files/file_access.h"
#include "files/system_calls.h"
#include "platform/unattended_desktop.h"
#include "qt/main_window.h"
#include "qt/qt_desktop.h"
#include "ui/frm_main.h"

#include <QApplication>
#include <QListView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// Nobody at the desktop, but the file chooser answers a prepared selection at once.
class SelectionDesktop final : public tarvel::platform::UnattendedDesktop {
public:
    explicit SelectionDesktop(tarvel::platform::ChosenFiles files) : files_(std::move(files)) {}
    [[nodiscard]] std::optional<tarvel::platform::ChosenFiles>
    ChooseFiles(const tarvel::platform::OpenFilesRequest&) override {
        return files_;
    }

private:
    tarvel::platform::ChosenFiles files_;
};

tarvel::platform::ChosenFiles Selection(std::size_t size, const std::string& folder) {
    std::mt19937 random(42);
    tarvel::platform::ChosenFiles files{folder, {}};
    for (std::size_t i = 0; i < size; ++i) {
        std::string name = (random() % 2 != 0 ? "IMG_" : "img_") + std::to_string(i) + ".txt";
        files.names.push_back(std::move(name));
    }
    std::shuffle(files.names.begin(), files.names.end(), random);
    return files;
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    std::vector<std::size_t> sizes;
    std::string run_folder;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--run" && i + 1 < argc) {
            run_folder = argv[++i];
            continue;
        }
        sizes.push_back(std::strtoul(argv[i], nullptr, 10));
    }
    if (sizes.empty()) {
        sizes = {10'000, 100'000};
    }
    for (std::size_t size : sizes) {
        const std::string source = run_folder.empty() ? "/home/me/photos" : run_folder + "/src";
        const tarvel::platform::ChosenFiles selection = Selection(size, source);
        if (!run_folder.empty()) {
            std::filesystem::remove_all(run_folder);
            std::filesystem::create_directories(source);
            std::filesystem::create_directories(run_folder + "/out");
            for (const std::string& name : selection.names) {
                std::ofstream(source + "/" + name) << "one line\n";
            }
        }
        SelectionDesktop desktop(selection);
        tarvel::files::PosixSystemCalls calls;
        tarvel::files::FileAccess files(calls);
        tarvel::dialogs::DialogPlatform dialog_platform(desktop);
        tarvel::ui::FrmMain form(
            tarvel::ui::FormServices{desktop, files, dialog_platform.services()});
        tarvel::qt::QtDesktop window_desktop;
        tarvel::qt::MainWindow window(form, window_desktop, 96.0);
        window.show();

        const auto start = std::chrono::steady_clock::now();
        form.Check1.UserClick();
        QApplication::processEvents(); // the view lays out and paints what changed
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%zu names: %.3f s, %s, %d rows shown\n", size, seconds,
                    form.Frame1.caption().c_str(),
                    static_cast<QListView*>(window.control("List1"))->model()->rowCount());
        if (!run_folder.empty()) {
            form.Text1.SetText(run_folder + "/out");
            const auto run_start = std::chrono::steady_clock::now();
            form.Check3.UserClick();
            const double run_seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - run_start).count();
            std::printf("  run of %zu entries: %.3f s, %lld converted, %zu failed\n", size,
                        run_seconds, static_cast<long long>(form.last_run().converted),
                        form.last_run().failures.size());
            std::filesystem::remove_all(run_folder);
        }
    }
    return 0;
}
