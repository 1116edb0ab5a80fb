#pragma once
// Batch mode as a filter: standard input converted to standard output as it comes, in a pipe
// on either side, with the byte rules of the file conversions (see line_break_stream.h). No
// list, no window's form and no summary: standard output carries the converted bytes only.

#include "app/command_line.h"

#include <ostream>

namespace tarvel::files {
class SystemCalls;
}

namespace tarvel::app {

struct FilterStreams {
    int in_fd;
    int out_fd;
    std::ostream& err;
    bool in_is_terminal = false;
    // A reader of standard output that has gone ends the filter without a word, with
    // kExitReaderGone, for the caller to end as a filter killed by SIGPIPE would.
    bool quiet_when_reader_gone = false;
};

inline constexpr int kExitReaderGone = 141;

// Exit status: 0 converted, 1 a read or write failed (standard error says why) or standard
// output is the file standard input reads (nothing is written), 2 usage error: standard input is
// a terminal and no "-" asked for it; kExitReaderGone, see quiet_when_reader_gone.
int RunFilter(const Command& command, files::SystemCalls& calls, FilterStreams streams);

} // namespace tarvel::app
