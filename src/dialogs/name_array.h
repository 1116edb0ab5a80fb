#pragma once
// The sorted unique name array of the open-files dialog: a vector of slots kept in ordinal order
// with a separate count of the slots in use, grown one slot at a time. Ordinal means byte by byte
// as unsigned char, a shorter prefix first; there is no case folding and no locale. The array
// neither trims nor checks the names it is given.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::dialogs {

// -1, 0 or 1 as left sorts before, equal to or after right, byte by byte as unsigned char.
[[nodiscard]] int CompareOrdinal(std::string_view left, std::string_view right);

// Inserts text at its sorted place. Empty text changes nothing. A never-sized array becomes the
// one slot holding text with count 1, whatever count was. With unique, text already at its
// place is not added again. Otherwise the array grows by the one slot text needs, so that
// afterwards names.size() == count. A sized array needs 0 <= count <= names.size().
void AddSortedUnique(std::vector<std::string>& names, std::int32_t& count, std::string text,
                     bool unique);

// The position at which text belongs among the first count slots: the position of an equal name
// if there is one, else the position of the first greater name, else count. 0 when the array is
// never-sized or count < 1.
[[nodiscard]] std::int32_t FindSortedPos(const std::vector<std::string>& names, std::int32_t count,
                                         const std::string& text);

// Makes an empty slot at position by moving the slots from position to count - 1 one place up,
// growing the array by one slot when the last used slot is the array's last. A never-sized array
// becomes one empty slot. Needs 0 <= position <= count <= names.size() for a sized array.
void OpenSlot(std::vector<std::string>& names, std::int32_t count, std::int32_t position);

} // namespace tarvel::dialogs
