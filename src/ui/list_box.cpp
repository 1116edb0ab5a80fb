#include "ui/list_box.h"

#include "ui/list_order.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace tarvel::ui {

const std::string& ListBox::item(std::int64_t index) const {
    assert(index >= 0 && index < count() && "list index out of range");
    return items_[static_cast<std::size_t>(index)];
}

std::int64_t ListBox::AddItem(std::string text) {
    const auto place = std::upper_bound(
        items_.begin(), items_.end(), text,
        [](const std::string& a, const std::string& b) { return CompareNoCase(a, b) < 0; });
    const auto inserted = items_.insert(place, std::move(text));
    const std::int64_t index = inserted - items_.begin();
    last_change_ = {Change::Kind::kInserted, index};
    Changed.Emit();
    return index;
}

void ListBox::Clear() {
    items_.clear();
    last_change_ = {Change::Kind::kCleared, 0};
    Changed.Emit();
}

} // namespace tarvel::ui
