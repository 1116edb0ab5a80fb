#pragma once
// The list controls' own case-insensitive order and the matching equality: ASCII letters fold
// to lower case, every other byte compares by its value, so names of any language keep a stable
// order.

#include <string_view>

namespace tarvel::platform {

// Negative, zero or positive, as a comes before, equals or follows b.
[[nodiscard]] int CompareNoCase(std::string_view a, std::string_view b);

[[nodiscard]] inline bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

// Whether text begins with prefix, letter case ignored as above.
[[nodiscard]] inline bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           CompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

} // namespace tarvel::platform
