#pragma once
// The rules of the conversions stated as plainly as possible, for checking the converters:
// every line break (CR LF, a lone LF, a lone CR) becomes CR LF; every CR LF pair becomes LF;
// every line break becomes LF. They
// hold for bytes and, unit for unit, for the code units of UTF-16 and UTF-32 text (one char32_t
// per unit). Whole inputs in memory, no chunks, no speed.

#include <string>
#include <string_view>

namespace tarvel::testing {

[[nodiscard]] std::string ModelLfToCrLf(std::string_view in);
[[nodiscard]] std::string ModelCrLfToLf(std::string_view in);

[[nodiscard]] std::u32string ModelLfToCrLf(std::u32string_view in);
[[nodiscard]] std::u32string ModelCrLfToLf(std::u32string_view in);

[[nodiscard]] std::string ModelToLf(std::string_view in);
[[nodiscard]] std::u32string ModelToLf(std::u32string_view in);

} // namespace tarvel::testing
