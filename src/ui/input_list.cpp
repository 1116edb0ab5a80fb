// "Browse For Files" and the entries it adds.

#include "ui/input_list.h"

#include "dialogs/open_files.h"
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

void FrmMain::AddInputEntries(std::string folder, const std::vector<std::string>& names,
                              std::int32_t count) {
    if (folder.empty() || folder.back() != platform::kPathSeparator) {
        folder += platform::kPathSeparator;
    }
    // Entries added here take part in the searches for the names after them.
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string& name = names[static_cast<std::size_t>(i)];
        std::string entry = MakeInputEntry(folder, name);
        if (FindListItem(windows_, List1_hWnd(), entry, 0, kSearchPrefixConfirmedByLength, false) ==
            -1) {
            List1.AddItem(std::move(entry));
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
