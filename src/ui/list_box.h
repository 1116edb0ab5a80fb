#pragma once
// The model of a sorted list box: its items are texts kept in the list's own case-insensitive
// order, so an added item lands at its sorted place. Searching the list is the find messages'
// business; this holds the items only.

#include "ui/signal.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarvel::ui {

class ListBox {
public:
    // What the last change did, so that a widget can follow without copying every item.
    struct Change {
        enum class Kind { kInserted, kCleared } kind = Kind::kCleared;
        std::int64_t index = 0; // of the inserted item
    };

    [[nodiscard]] std::int64_t count() const { return static_cast<std::int64_t>(items_.size()); }
    // The item at a 0-based index; index must be below count().
    [[nodiscard]] const std::string& item(std::int64_t index) const;

    // Inserts at the sorted place (after items equal to it) and answers the new item's index.
    std::int64_t AddItem(std::string text);
    void Clear();

    [[nodiscard]] const std::vector<std::string>& items() const { return items_; }
    [[nodiscard]] Change last_change() const { return last_change_; }

    Signal Changed;

private:
    std::vector<std::string> items_;
    Change last_change_;
};

} // namespace tarvel::ui
