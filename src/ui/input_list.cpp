#include "ui/input_list.h"

#include "ui/input_entry.h"
#include "ui/list_order.h"

#include <algorithm>

namespace tarvel::ui {

bool AddInputEntry(ListBox& list, std::string_view folder, std::string_view name) {
    std::string entry = MakeInputEntry(folder, name);
    // The list is sorted by the same order, so an equal item sits where the entry would go.
    const auto& items = list.items();
    const auto place = std::lower_bound(
        items.begin(), items.end(), entry,
        [](const std::string& a, const std::string& b) { return CompareNoCase(a, b) < 0; });
    if (place != items.end() && EqualNoCase(*place, entry)) {
        return false;
    }
    list.AddItem(std::move(entry));
    return true;
}

} // namespace tarvel::ui
