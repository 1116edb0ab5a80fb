/*
 * Keeps a vector of strings in byte order, of which the first count slots are in use.
 * AddSortedUnique gets the place from the binary search in FindSortedPos, lets OpenSlot move the
 * later names up and writes the new name into the gap. It raises count last, since OpenSlot works
 * from the old count. The search is right only while the used slots are sorted already.
 */
#include "dialogs/name_array.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <utility>

namespace tarvel::dialogs {
namespace {

std::size_t Index(std::int32_t position) {
    assert(position >= 0 && "a slot position is never negative");
    return static_cast<std::size_t>(position);
}

} // namespace

int CompareOrdinal(std::string_view left, std::string_view right) {
    // char_traits<char> compares as unsigned char, which is the ordinal order.
    const int order = left.compare(right);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

void AddSortedUnique(std::vector<std::string>& names, std::int32_t& count, std::string text,
                     bool unique) {
    const std::size_t n = names.size();
    if (text.empty()) {
        return;
    }
    if (n == 0) {
        names.push_back(std::move(text));
        count = 1;
        return;
    }
    assert(count >= 0 && Index(count) <= n && "count must lie within the array");
    const std::int32_t position = FindSortedPos(names, count, text);
    // A spare slot at position counts too: it holds "" and text is never empty.
    if (unique && Index(position) < n && names[Index(position)] == text) {
        return;
    }
    OpenSlot(names, count, position);
    names[Index(position)] = std::move(text);
    ++count;
}

std::int32_t FindSortedPos(const std::vector<std::string>& names, std::int32_t count,
                           const std::string& text) {
    if (names.empty() || count < 1) {
        return 0;
    }
    assert(Index(count) <= names.size() && "count must lie within the array");
    std::int32_t low = 0;
    std::int32_t high = count - 1;
    for (;;) {
        // Among a, c, e the text d meets c at 1, so low becomes 2; it then meets e at 2, high
        // becomes 2 as well, and 2 is the answer.
        const std::int32_t middle = low + (high - low) / 2;
        const int order = CompareOrdinal(text, names[Index(middle)]);
        if (order > 0) {
            low = middle + 1;
            if (low > high) {
                return low;
            }
        } else if (order < 0) {
            // The greater name at middle may be the first such one, so it stays within the range.
            // As middle rounds down, it lies below high while low < high, and the range still
            // shrinks.
            high = middle;
            if (high == low) {
                return middle;
            }
        } else {
            return middle;
        }
    }
}

void OpenSlot(std::vector<std::string>& names, std::int32_t count, std::int32_t position) {
    if (names.empty()) {
        names.emplace_back();
        return;
    }
    assert(count >= 0 && Index(count) <= names.size() && "count must lie within the array");
    assert(position >= 0 && position <= count && "the slot must lie within the used slots");
    const auto n = static_cast<std::int64_t>(names.size());
    // A spare slot beyond the used ones takes the shift without growth. One empty slot with count
    // 0 therefore receives the first name itself.
    if (std::int64_t{count} - 1 >= n - 1) {
        names.emplace_back();
    }
    // Slots position .. count-1 move one place up, the last one first.
    const auto first = names.begin() + position;
    std::move_backward(first, names.begin() + count, names.begin() + count + 1);
    // A string that was moved from has unspecified contents, so the slot is emptied explicitly.
    names[Index(position)].clear();
}

} // namespace tarvel::dialogs
