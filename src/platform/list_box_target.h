#pragma once
// What the list-box and combo-box messages need of a list control: its items, in the control's
// order, and whether that order is the sorted one. A sorted control can be searched by halving;
// an unsorted one is searched item by item.

#include <cstdint>
#include <string>

namespace tarvel::platform {

class ListBoxTarget {
public:
    virtual ~ListBoxTarget() = default;

    [[nodiscard]] virtual std::int64_t ItemCount() const = 0;
    [[nodiscard]] virtual const std::string& ItemText(std::int64_t index) const = 0;
    // True when the items are kept in the case-insensitive order of list_order.h.
    [[nodiscard]] virtual bool Sorted() const = 0;
};

} // namespace tarvel::platform
