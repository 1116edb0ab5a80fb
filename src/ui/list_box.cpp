/*
 * Keeps the items in a row of chunks of at most 512, with a parallel table of the list index at
 * which each chunk starts. Reads find the chunk by binary search in that table, then subtract its
 * start. An insertion picks chunk and place, splits a chunk that has outgrown the limit and
 * renumbers the starts after it. Insertions and clearing record the change before emitting the
 * signal, so a listener can read what happened.
 */
#include "ui/list_box.h"

#include "platform/list_order.h"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <utility>

namespace tarvel::ui {
namespace {

// A chunk that grows beyond this is split in two.
constexpr std::size_t kChunkLimit = 512;

bool Before(const std::string& a, const std::string& b) {
    return platform::CompareNoCase(a, b) < 0;
}

} // namespace

const ListBox::Item& ListBox::At(std::int64_t index) const {
    assert(index >= 0 && index < count_ && "list index out of range");
    const std::size_t chunk = ChunkOf(index);
    return chunks_[chunk][static_cast<std::size_t>(index - first_index_[chunk])];
}

// The reference lasts only until the next AddItem or Clear, which may move or destroy the text.
const std::string& ListBox::item(std::int64_t index) const {
    return At(index).text;
}

std::uint32_t ListBox::item_data(std::int64_t index) const {
    return At(index).data;
}

// Emits no Changed: the item's text and place stay as they were.
void ListBox::SetItemData(std::int64_t index, std::uint32_t data) {
    assert(index >= 0 && index < count_ && "list index out of range");
    const std::size_t chunk = ChunkOf(index);
    chunks_[chunk][static_cast<std::size_t>(index - first_index_[chunk])].data = data;
}

std::size_t ListBox::ChunkOf(std::int64_t index) const {
    // The chunk before the first one starting beyond index: with starts {0, 256}, index 255 gives
    // chunk 0 and 256 gives chunk 1. An empty table would wrap below zero, hence the range asserts
    // in the callers.
    const auto after = std::upper_bound(first_index_.begin(), first_index_.end(), index);
    return static_cast<std::size_t>(std::distance(first_index_.begin(), after)) - 1;
}

std::pair<std::size_t, std::size_t> ListBox::PlaceFor(const std::string& text) const {
    if (!sorted_) {
        return {chunks_.size() - 1, chunks_.back().size()};
    }
    // The first chunk whose last item sorts after the text holds its place; else the last one.
    const auto chunk = std::upper_bound(
        chunks_.begin(), chunks_.end(), text,
        [](const std::string& t, const std::vector<Item>& c) { return Before(t, c.back().text); });
    const auto target = chunk == chunks_.end() ? std::prev(chunks_.end()) : chunk;
    // The upper bound puts a text after its equals, so items differing only in letter case keep
    // the order they were added in.
    const auto place = std::ranges::upper_bound(*target, text, Before, &Item::text);
    return {static_cast<std::size_t>(target - chunks_.begin()),
            static_cast<std::size_t>(place - target->begin())};
}

std::int64_t ListBox::AddItem(std::string text, std::uint32_t data) {
    if (chunks_.empty()) {
        chunks_.emplace_back();
        first_index_.push_back(0);
    }
    // Every chunk holds at least one item, but for the first, empty one.
    const auto [chunk, place] =
        count_ == 0 ? std::pair<std::size_t, std::size_t>{0, 0} : PlaceFor(text);
    std::vector<Item>& items = chunks_[chunk];
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(place),
                 Item{.text = std::move(text), .data = data});
    // Taken before the split, which moves items between chunks but leaves their list indices
    // alone.
    const std::int64_t index = first_index_[chunk] + static_cast<std::int64_t>(place);
    ++count_;
    if (items.size() > kChunkLimit) {
        // 513 items become 256 here and 257 in a new chunk right after.
        std::vector<Item> upper(std::make_move_iterator(items.begin() + kChunkLimit / 2),
                                std::make_move_iterator(items.end()));
        items.resize(kChunkLimit / 2);
        chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(chunk) + 1, std::move(upper));
        // A placeholder that Renumber fills in; inserting into chunks_ has also invalidated the
        // reference items.
        first_index_.insert(first_index_.begin() + static_cast<std::ptrdiff_t>(chunk) + 1, 0);
    }
    Renumber(chunk);
    last_change_ = {Change::Kind::kInserted, index};
    Changed.Emit();
    return index;
}

void ListBox::Renumber(std::size_t from_chunk) {
    // Relies on from_chunk's own start being right, as an insertion shifts only the chunks behind
    // it.
    for (std::size_t i = from_chunk + 1; i < chunks_.size(); ++i) {
        first_index_[i] = first_index_[i - 1] + static_cast<std::int64_t>(chunks_[i - 1].size());
    }
}

void ListBox::Clear() {
    chunks_.clear();
    first_index_.clear();
    count_ = 0;
    last_change_ = {Change::Kind::kCleared, 0};
    Changed.Emit();
}

std::vector<std::string> ListBox::items() const {
    std::vector<std::string> all;
    all.reserve(static_cast<std::size_t>(count_));
    for (const std::vector<Item>& chunk : chunks_) {
        for (const Item& each : chunk) {
            all.push_back(each.text);
        }
    }
    return all;
}

} // namespace tarvel::ui
