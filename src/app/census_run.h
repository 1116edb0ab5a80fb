#pragma once
// The line-break censuses of many files (see line_break_census.h), taken side by side on a few
// threads, each file read once and nothing written. The answers keep the order of the paths, so
// that what is printed from them does not depend on how many threads took them.

#include "convert/line_break_census.h"
#include "files/result.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tarvel::files {
class SystemCalls;
}

namespace tarvel::app {

// jobs: how many files are read at once (1: one after the other, on the calling thread). calls
// must take calls from several threads when jobs is more than 1. A file that meets the limit of
// open descriptors ("Too many open files") while others are read is read again once they are
// done, so that the answers do not depend on jobs. A file without a mark is taken as
// given_encoding (nothing: bytes).
[[nodiscard]] std::vector<files::Result<convert::LineBreakCensus>>
TakeCensuses(files::SystemCalls& calls, std::span<const std::string> paths, int jobs,
             std::optional<convert::TextEncoding> given_encoding = std::nullopt);

} // namespace tarvel::app
