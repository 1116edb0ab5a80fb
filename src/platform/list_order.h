#pragma once
// The list's own case-insensitive order and the matching equality: ASCII letters fold to lower
// case, every other byte compares by its value, so names of any language keep a stable order.

#include <string_view>

namespace tarvel::ui {

// Negative, zero or positive, as a comes before, equals or follows b.
[[nodiscard]] int CompareNoCase(std::string_view a, std::string_view b);

[[nodiscard]] inline bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

} // namespace tarvel::ui
