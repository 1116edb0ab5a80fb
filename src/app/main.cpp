// tarvel: the window, or batch mode when the first word names a command. The window is a
// program of its own beside this one; batch mode runs here.

#include "app/batch_mode.h"
#include "app/command_line.h"
#include "app/filter_mode.h"
#include "app/ignored_signals.h"
#include "app/run_command.h"
#include "app/standard_output.h"
#include "app/stop_signals.h"
#include "app/window_launch.h"
#include "files/file_size_limit.h"
#include "files/system_calls.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A terminal that takes control sequences; the user's TERM says which.
bool ProgressLineDrawn() {
    return isatty(STDERR_FILENO) == 1 &&
           tarvel::app::TerminalTakesControlSequences(std::getenv("TERM"));
}

} // namespace

int main(int argc, char** argv) {
    tarvel::files::IgnoreFileSizeLimitSignal();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const tarvel::app::Command command = tarvel::app::ParseCommandLine(args);
    if (command.kind == tarvel::app::CommandKind::kWindow) {
        return tarvel::app::LaunchWindow(argv);
    }

    const bool broken_pipe_ignored = tarvel::app::IgnoreBrokenPipeSignal();
    // Installed until the process ends: a second signal while the run stops is only recorded.
    std::optional<tarvel::app::StopSignals> stop_signals;
    if (tarvel::app::StopsAtItsNextLook(command)) {
        stop_signals.emplace();
    }
    tarvel::app::StandardOutput out;
    tarvel::files::PosixSystemCalls calls;
    const bool quiet_when_reader_gone = !broken_pipe_ignored;
    int status =
        tarvel::app::RunCommand(command, {.calls = calls,
                                          .out = out.stream(),
                                          .err = std::cerr,
                                          .in = STDIN_FILENO,
                                          .out_handle = STDOUT_FILENO,
                                          .in_is_terminal = isatty(STDIN_FILENO) == 1,
                                          .progress_line_drawn = ProgressLineDrawn,
                                          .quiet_when_reader_gone = quiet_when_reader_gone});
    const int error = out.Close();
    const bool reader_gone =
        status == tarvel::app::kExitReaderGone || (quiet_when_reader_gone && error == EPIPE);
    if (error != 0 && !reader_gone) {
        status = tarvel::app::StatusOfLostOutput(command, status, std::strerror(error), std::cerr);
    }
    if (const int signal = tarvel::app::ReceivedStopSignal(); signal != 0) {
        tarvel::app::EndBySignal(signal);
    }
    if (reader_gone) {
        tarvel::app::EndByBrokenPipe();
    }
    return status;
}
