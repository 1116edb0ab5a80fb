// What a folder of many files dropped on the window costs: the walk alone, the entries added to
// the list in one go as a selection of "Browse For Files" adds them (and, for scale, the
// open-files dialog's sorted array fed the same names), and the drop itself in the real window
// (offscreen), from the drop until the last batch is listed, with the longest time the window
// went without answering its events meanwhile. The tree is made once in DIR (default
// /tmp/tarvel-folder-drop-N): N files of a line each, 1,000 to a folder, ten folders to a level.
// Usage: folder_drop_scale [--dir DIR] [--drop-only] [N]   (default N: 100000); --drop-only
// measures the walk and the drop alone, for a profile.

#include "dialogs/dialog_platform.h"
#include "dialogs/name_array.h"
#include "files/file_access.h"
#include "files/system_calls.h"
#include "platform/unattended_desktop.h"
#include "qt/main_window.h"
#include "qt/qt_desktop.h"
#include "ui/folder_entries.h"
#include "ui/frm_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFilesPerFolder = 1000;
constexpr std::size_t kFoldersPerLevel = 10;

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The i-th folder of the tree: for 37, folder 7 inside folder 3, so that the tree nests.
std::string FolderPath(std::size_t index) {
    std::string path;
    do {
        // Appended, not "d" + to_string(...): GCC 12 warns falsely of overlap in that operator+.
        std::string outer(1, 'd');
        outer.append(std::to_string(index % kFoldersPerLevel));
        if (!path.empty()) {
            outer.append(1, '/').append(path);
        }
        path = std::move(outer);
        index /= kFoldersPerLevel;
    } while (index > 0);
    return path;
}

// Makes root/src with files files, unless a complete tree stands there already.
void MakeTree(const std::string& root, std::size_t files) {
    const std::string done = root + "/.complete";
    if (fs::exists(done)) {
        return;
    }
    fs::remove_all(root);
    for (std::size_t i = 0; i < files; ++i) {
        const std::string folder = root + "/src/" + FolderPath(i / kFilesPerFolder);
        if (i % kFilesPerFolder == 0) {
            fs::create_directories(folder);
        }
        std::ofstream(folder + "/File_" + std::to_string(i) + ".txt") << "one line\n";
    }
    std::ofstream(done) << files << "\n";
}

struct Window {
    explicit Window(tarvel::files::FileAccess& files)
        : form(tarvel::ui::FormServices{desktop, files, dialogs.services()}),
          window(form, desktop, 96.0) {
        window.show();
        QApplication::processEvents();
    }
    tarvel::qt::QtDesktop desktop;
    tarvel::dialogs::DialogPlatform dialogs{desktop};
    tarvel::ui::FrmMain form;
    tarvel::qt::MainWindow window;
};

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    std::size_t files = 100'000;
    std::string root;
    bool drop_only = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--drop-only") {
            drop_only = true;
            continue;
        }
        if (std::string(argv[i]) == "--dir" && i + 1 < argc) {
            root = argv[++i];
            continue;
        }
        files = std::strtoul(argv[i], nullptr, 10);
    }
    if (root.empty()) {
        root = "/tmp/tarvel-folder-drop-" + std::to_string(files);
    }
    MakeTree(root, files);
    const std::string src = root + "/src";
    tarvel::files::PosixSystemCalls calls;
    tarvel::files::FileAccess file_access(calls);

    // The walk alone, on this thread.
    auto start = std::chrono::steady_clock::now();
    const tarvel::ui::FolderListing listing =
        tarvel::ui::ListDroppedFolder(calls, src, "", [] { return false; });
    std::printf("walk of %zu files: %.3f s\n", listing.files.size(), SecondsSince(start));

    // The names added to the list in one go, with the view following.
    if (!drop_only) {
        Window window(file_access);
        start = std::chrono::steady_clock::now();
        window.form.AddInputEntries(listing.parent, listing.files,
                                    static_cast<std::int32_t>(listing.files.size()));
        QApplication::processEvents();
        std::printf("  added to the list in one go: %.3f s, %s\n", SecondsSince(start),
                    window.form.Frame1.caption().c_str());
    }

    // The open-files dialog's sorted array fed the same names one at a time, as a drop of that
    // many files sorts them: in the walk's order, and shuffled.
    if (!drop_only) {
        std::vector<std::string> shuffled = listing.files;
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(42));
        for (const auto& [order, names_in] :
             {std::pair{"the walk's order", &std::as_const(listing.files)},
              std::pair{"shuffled", &std::as_const(shuffled)}}) {
            std::vector<std::string> names;
            std::int32_t count = 0;
            start = std::chrono::steady_clock::now();
            for (const std::string& name : *names_in) {
                tarvel::dialogs::AddSortedUnique(names, count, name, true);
            }
            std::printf("  the open-files dialog's sorted array, %s: %.3f s\n", order,
                        SecondsSince(start));
        }
    }

    // The drop in the window: walked on the worker, listed in batches between the window's
    // events. A timer that asks to fire every millisecond shows the longest wait for an event.
    {
        Window window(file_access);
        QElapsedTimer since_tick;
        qint64 longest_ms = 0;
        QTimer ticker;
        ticker.setInterval(1);
        std::vector<qint64> waits;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            waits.push_back(since_tick.restart());
            longest_ms = std::max(longest_ms, waits.back());
        });
        start = std::chrono::steady_clock::now();
        window.form.List1_DropFiles({src});
        since_tick.start();
        ticker.start();
        while (window.form.adding_folders()) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        QApplication::processEvents();
        ticker.stop();
        std::printf("  dropped on the window: %.3f s until listed whole, %s, %d rows shown; "
                    "longest wait for an event %lld ms\n",
                    SecondsSince(start), window.form.Frame1.caption().c_str(),
                    static_cast<QListView*>(window.window.control("List1"))->model()->rowCount(),
                    static_cast<long long>(longest_ms));
        if (std::getenv("WAITS") != nullptr) {
            for (qint64 w : waits) {
                std::printf("%lld ", static_cast<long long>(w));
            }
            std::printf("\n");
        }
    }
    return 0;
}
