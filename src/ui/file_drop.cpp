// Files dropped on the input list: the entries "Browse For Files" would add for them.

#include "dialogs/name_array.h"
#include "files/file_access.h"
#include "platform/path_separator.h"
#include "ui/frm_main.h"

#include <map>

namespace tarvel::ui {
namespace {

// What the open-files chooser answers for the files of one folder: the sorted unique names.
struct ChosenNames {
    std::vector<std::string> names;
    std::int32_t count = 0;
};

// A file the chooser would offer: something is there, and it is not a folder (nor a link to
// one). Pipes and devices pass, as in the chooser; the run refuses them with a reason.
bool IsListableFile(files::FileAccess& files, const std::string& path) {
    const auto identity = files.Identity(path);
    return identity && identity.value().has_value() && !files.FolderExists(path);
}

} // namespace

void FrmMain::List1_DropFiles(const std::vector<std::string>& paths) {
    // The run reads the entries; like "Browse For Files", a drop adds none while it goes on.
    if (running_) {
        return;
    }
    std::map<std::string, ChosenNames> by_folder;
    for (const std::string& path : paths) {
        const std::size_t cut = path.rfind(platform::kPathSeparator);
        if (cut == std::string::npos || cut + 1 == path.size() ||
            !IsListableFile(services_.files, path)) {
            continue;
        }
        ChosenNames& chosen = by_folder[path.substr(0, cut + 1)];
        dialogs::AddSortedUnique(chosen.names, chosen.count, path.substr(cut + 1), true);
    }
    for (const auto& [folder, chosen] : by_folder) {
        AddInputEntries(folder, chosen.names, chosen.count);
    }
}

} // namespace tarvel::ui
