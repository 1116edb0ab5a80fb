#pragma once
// Batch mode: the window's form driven without a window. The files become input entries as
// "Browse For Files" would add them, the folder goes into the output-folder box, the direction
// into the options, and "Start" is pressed; the run's report decides the exit status.

#include "app/command_line.h"

#include <ostream>
#include <sys/types.h>

namespace tarvel::files {
class SystemCalls;
}

namespace tarvel::app {

struct BatchStreams {
    std::ostream& out;
    std::ostream& err;
    // err is a terminal that takes the progress line's control sequences (see
    // TerminalTakesControlSequences).
    bool err_is_terminal = false;
    // Standard input, for a list of names read from it (--files-from -).
    int in = 0;
};

class PolicyLookup;

// Exit status: 0 all converted, 1 some entries failed, 2 usage error, 128 + n when stop signal n
// stopped the run (see stop_signals.h; the caller then ends the process by that signal). umask:
// the process's, read once where the program starts. policies: what fix asks the files' policies
// of (nullptr: the repository's own files, see line_break_policy.h).
int RunBatch(const Command& command, files::SystemCalls& calls, BatchStreams streams, mode_t umask,
             PolicyLookup* policies = nullptr);

// How many files a run converts (or reads) side by side: as asked with -j, else one per
// processor this process may run on (or command.processors), at most kDefaultJobsAtMost; in
// place, one.
[[nodiscard]] int JobsFor(const Command& command);

// Whether a terminal of type term (the TERM variable; nullptr when unset) can draw and clear
// the progress line: not a dumb one, which would print the control sequences as they are.
[[nodiscard]] bool TerminalTakesControlSequences(const char* term);

} // namespace tarvel::app
