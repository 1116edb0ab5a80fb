#pragma once
// The model of a list box: its items are texts, kept in the list's own case-insensitive order
// when the list is sorted (an added item lands at its sorted place) or in the order added when it
// is not. Beside each item the list keeps a number of its owner's (its item data), which moves
// with the item. Items are held in chunks, so adding stays cheap with a hundred thousand of them.
// The list messages reach it through the platform's window registry.

#include "platform/list_box_target.h"
#include "ui/signal.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarvel::ui {

class ListBox final : public platform::ListBoxTarget {
public:
    // What the last change did, so that a widget can follow without copying every item.
    struct Change {
        enum class Kind { kInserted, kCleared } kind = Kind::kCleared;
        std::int64_t index = 0; // of the inserted item
    };

    explicit ListBox(bool sorted = true) : sorted_(sorted) {}

    [[nodiscard]] std::int64_t count() const { return count_; }
    // The item at a 0-based index; index must be below count().
    [[nodiscard]] const std::string& item(std::int64_t index) const;
    // The item data at a 0-based index (0 unless set); index must be below count().
    [[nodiscard]] std::uint32_t item_data(std::int64_t index) const;
    void SetItemData(std::int64_t index, std::uint32_t data);

    // Inserts at the sorted place (after items equal to it), or at the end of an unsorted list,
    // with its item data, and answers the new item's index.
    std::int64_t AddItem(std::string text, std::uint32_t data = 0);
    void Clear();

    // Every item, in order (a copy).
    [[nodiscard]] std::vector<std::string> items() const;
    [[nodiscard]] Change last_change() const { return last_change_; }

    [[nodiscard]] std::int64_t ItemCount() const override { return count_; }
    [[nodiscard]] const std::string& ItemText(std::int64_t index) const override {
        return item(index);
    }
    [[nodiscard]] bool Sorted() const override { return sorted_; }

    Signal Changed;

private:
    struct Item {
        std::string text;
        std::uint32_t data = 0;
    };

    [[nodiscard]] const Item& At(std::int64_t index) const;
    // Index of the chunk holding item index, by the chunks' first indices.
    [[nodiscard]] std::size_t ChunkOf(std::int64_t index) const;
    // The chunk and place within it where a new item goes.
    [[nodiscard]] std::pair<std::size_t, std::size_t> PlaceFor(const std::string& text) const;
    void Renumber(std::size_t from_chunk);

    bool sorted_;
    std::vector<std::vector<Item>> chunks_;
    std::vector<std::int64_t> first_index_; // of each chunk's first item
    std::int64_t count_ = 0;
    Change last_change_;
};

} // namespace tarvel::ui
