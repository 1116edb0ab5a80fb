#pragma once
// Text is UTF-8 inside the program and UTF-16 at the Windows API, so that names of any language
// pass through: these convert between the two.

#include <string>
#include <string_view>

namespace tarvel::files {

// Invalid UTF-8 becomes U+FFFD.
[[nodiscard]] std::wstring Widened(std::string_view utf8);
// A lone surrogate (which a Windows name may hold) becomes U+FFFD.
[[nodiscard]] std::string Narrowed(std::wstring_view utf16);

} // namespace tarvel::files
