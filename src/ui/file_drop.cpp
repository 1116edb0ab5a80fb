// Files dropped on the input list: the entries "Browse For Files" would add for them; and
// folders, which stand for the files under them.

#include "files/file_access.h"
#include "platform/path_separator.h"
#include "ui/folder_drop.h"
#include "ui/frm_main.h"

#include <algorithm>
#include <map>

namespace tarvel::ui {
namespace {

// A file the chooser would offer: something is there (a folder was taken apart already). Pipes
// and devices pass, as in the chooser; the run refuses them with a reason.
bool IsListableFile(files::FileAccess& files, const std::string& path) {
    const auto identity = files.Identity(path);
    return identity && identity.value().has_value();
}

} // namespace

void FrmMain::List1_DropFiles(const std::vector<std::string>& paths) {
    // The run reads the entries; like "Browse For Files", a drop adds none while it goes on.
    if (running_) {
        return;
    }
    // What the open-files chooser answers for the files of one folder: the names, sorted byte by
    // byte and unique. Sorted once at the end: inserting each at its place costs time that grows
    // with the square of their number.
    std::map<std::string, std::vector<std::string>> by_folder;
    std::vector<std::string> folders;
    for (const std::string& path : paths) {
        if (services_.files.FolderExists(path)) {
            folders.push_back(path);
            continue;
        }
        const std::size_t cut = path.rfind(platform::kPathSeparator);
        if (cut == std::string::npos || cut + 1 == path.size() ||
            !IsListableFile(services_.files, path)) {
            continue;
        }
        by_folder[path.substr(0, cut + 1)].push_back(path.substr(cut + 1));
    }
    for (auto& [folder, names] : by_folder) {
        std::ranges::sort(names);
        names.erase(std::unique(names.begin(), names.end()), names.end());
        AddInputEntries(folder, names, static_cast<std::int32_t>(names.size()));
    }
    // The output folder as the box names it now: where it lies in a dropped tree, its files
    // (the copies of an earlier run) are passed over.
    folder_drop_->Walk(std::move(folders), Text1.text());
}

void FrmMain::TakeFolderEntries(const std::string& parent, const std::vector<std::string>& files,
                                std::vector<EntryFailure> failures) {
    for (EntryFailure& failure : failures) {
        // The same folder dropped twice is named once.
        std::vector<EntryFailure>& seeded = next_run_seed_.failures;
        const bool named = std::ranges::any_of(seeded, [&](const EntryFailure& earlier) {
            return earlier.input_path == failure.input_path;
        });
        if (!named) {
            seeded.push_back(std::move(failure));
        }
    }
    AddInputEntries(parent, files, static_cast<std::int32_t>(files.size()), true);
}

} // namespace tarvel::ui
