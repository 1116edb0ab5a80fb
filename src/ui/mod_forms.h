#pragma once
// A general search of a list box or combo box through its find messages: the first item from a
// start index on that equals a text, letter case ignored. An item that the control finds only
// after wrapping to the top counts as none.

#include "platform/window_registry.h"

#include <cstdint>
#include <string>

namespace tarvel::ui {

inline constexpr std::int32_t kSearchPrefixConfirmedByLength = 1;

// searchMode 1: the begins-with search, each hit confirmed by its length; any other value: the
// exact search. isCombo picks the combo-box messages. Answers the index found or -1.
[[nodiscard]] std::int32_t FindListItem(platform::WindowRegistry& windows, platform::HWND hList,
                                        const std::string& findText, std::int32_t startIndex,
                                        std::int32_t searchMode, bool isCombo);

} // namespace tarvel::ui
