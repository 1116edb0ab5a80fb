// "Browse For Files" and the entries it adds.

#include "ui/input_list.h"

#include "dialogs/open_files.h"
#include "files/file_access.h"
#include "platform/path_separator.h"
#include "ui/frm_main.h"
#include "ui/input_entry.h"
#include "ui/mod_forms.h"

namespace tarvel::ui {

std::string InputCountCaption(std::int64_t count) {
    return "Input Files  [" + std::to_string(count) + "]";
}

void FrmMain::ShowInputCount() {
    Frame1.SetCaption(InputCountCaption(List1.count()));
}

namespace {

// Whether two paths name one file that exists: spellings that differ in letter case are two
// files on a file system that tells case apart, one file on another.
bool SameExistingFile(files::FileAccess& files, const std::string& a, const std::string& b) {
    const auto first = files.Identity(a);
    if (!first || !first.value()) {
        return false;
    }
    const auto second = files.Identity(b);
    return second && second.value() && *first.value() == *second.value();
}

} // namespace

bool FrmMain::ListedAlready(const std::string& entry, std::int32_t* equal_at) {
    // The list's search ignores letter case; each item it finds is the entry itself when equal
    // exactly, or when both name the same file. Asked for the equal item, the search goes on
    // past one naming the same file.
    bool same_file = false;
    std::int32_t from = 0;
    for (;;) {
        const std::int32_t found = FindListItem(windows_, List1_hWnd(), entry, from,
                                                kSearchPrefixConfirmedByLength, false);
        if (found == -1) {
            return same_file;
        }
        const std::string& item = List1.item(found);
        if (item == entry) {
            if (equal_at != nullptr) {
                *equal_at = found;
            }
            return true;
        }
        if (!same_file) {
            const auto listed = SplitInputEntry(item);
            const auto chosen = SplitInputEntry(entry);
            same_file =
                listed && chosen && SameExistingFile(services_.files, listed->path, chosen->path);
            if (same_file && equal_at == nullptr) {
                return true;
            }
        }
        from = found + 1;
    }
}

void FrmMain::AddInputEntries(std::string folder, const std::vector<std::string>& names,
                              std::int32_t count, bool copy_binary_unchanged) {
    if (folder.empty() || folder.back() != platform::kPathSeparator) {
        folder += platform::kPathSeparator;
    }
    // Entries added here take part in the searches for the names after them.
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string& name = names[static_cast<std::size_t>(i)];
        std::string entry = MakeInputEntry(folder, name);
        if (!copy_binary_unchanged) {
            if (!ListedAlready(entry)) {
                List1.AddItem(std::move(entry));
            }
            continue;
        }
        std::int32_t equal_at = -1;
        if (!ListedAlready(entry, &equal_at)) {
            List1.AddItem(std::move(entry), kCopyBinaryUnchanged);
        } else if (equal_at != -1) {
            List1.SetItemData(equal_at, List1.item_data(equal_at) | kCopyBinaryUnchanged);
        }
    }
    ShowInputCount();
}

void FrmMain::Check1_Click() {
    if (!Check1.checked()) {
        return;
    }
    // During a run the button springs back without a dialog.
    if (running_) {
        Check1.SetChecked(false);
        return;
    }
    std::string folder;
    std::vector<std::string> names;
    std::int32_t count = 0;
    if (!dialogs::ShowOpenFiles("All Files      (*.*)", "*.*", hWnd(), folder, names, count, true,
                                "", true, services_.dialogs)) {
        Check1.SetChecked(false);
        return;
    }
    AddInputEntries(folder, names, count);
    Check1.SetChecked(false);
}

} // namespace tarvel::ui
