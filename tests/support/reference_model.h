#pragma once
// The byte rules of the two directions stated as plainly as possible, for checking the
// converters: every line break (CR LF, a lone LF, a lone CR) becomes CR LF; every CR LF pair
// becomes LF. Whole inputs in memory, no chunks, no speed.

#include <string>
#include <string_view>

namespace tarvel::testing {

[[nodiscard]] std::string ModelLfToCrLf(std::string_view in);
[[nodiscard]] std::string ModelCrLfToLf(std::string_view in);

} // namespace tarvel::testing
