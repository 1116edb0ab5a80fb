#pragma once
// "tarvel info FILE...": a table of each file's line breaks (CR LF pairs, lone LFs, lone CRs),
// whether it looks binary and its encoding (with --encoding, "utf-16le (given)" for a file without
// a mark), one row per file in the order given, under a header, with the numbers in aligned
// columns. A file that cannot be read gets a line on standard error instead of a row. Nothing is
// written but the two streams.

#include "app/command_line.h"

#include <ostream>

namespace tarvel::files {
class SystemCalls;
}

namespace tarvel::app {

// Exit status: 0 every file read, 1 some could not be.
int RunInfo(const Command& command, files::SystemCalls& calls, std::ostream& out,
            std::ostream& err);

} // namespace tarvel::app
