#pragma once
// Every command but the window's, run alike on each system. The system's main starts the
// window, hands over its own parts (its system calls, its standard streams and handles, whether
// its standard error draws a progress line) and ends the process as that system ends one.

#include "app/command_line.h"

#include <ostream>
#include <string>

namespace tarvel::files {
class SystemCalls;
}

namespace tarvel::app {

struct SystemParts {
    files::SystemCalls& calls;
    std::ostream& out; // standard output
    std::ostream& err; // standard error
    // Standard input and output as calls take them: the filter reads and writes them itself,
    // and --files-from - and check read their names from standard input.
    int in = 0;
    int out_handle = 1;
    bool in_is_terminal = false;
    // Whether standard error draws the progress line's control sequences. Asked only where a
    // conversion would draw one: on Windows the asking turns them on.
    bool (*progress_line_drawn)() = nullptr;
    // See FilterStreams.
    bool quiet_when_reader_gone = false;
};

// Runs command, which is not kWindow; answers its exit status (see RunBatch, RunFilter,
// RunCheck, RunInfo; 2 for a usage error).
int RunCommand(const Command& command, const SystemParts& parts);

// Whether command stops at a stop signal with nothing unfinished left behind (StopSignals
// installed while it runs), rather than ending at once.
[[nodiscard]] bool StopsAtItsNextLook(const Command& command);

// Standard output could not be written, for reason (the system's words): says so on err and
// answers the exit status the command ends with rather than status.
[[nodiscard]] int StatusOfLostOutput(const Command& command, int status, const std::string& reason,
                                     std::ostream& err);

} // namespace tarvel::app
