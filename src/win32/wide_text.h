#pragma once
// Names are UTF-8 inside the program and UTF-16 at the Windows API: the two conversions, one
// place for each. Invalid sequences become U+FFFD rather than an error, as the system does.

#include <string>
#include <string_view>

namespace tarvel::win32 {

[[nodiscard]] std::wstring Wide(std::string_view utf8);
[[nodiscard]] std::string Utf8(std::wstring_view wide);

} // namespace tarvel::win32
