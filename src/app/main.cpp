// tarvel: the window, or batch mode when the first word names a command. The window is a
// program of its own beside this one; batch mode runs here.

#include "app/batch_mode.h"
#include "app/check_command.h"
#include "app/command_line.h"
#include "app/filter_mode.h"
#include "app/ignored_signals.h"
#include "app/info_command.h"
#include "app/line_break_policy.h"
#include "app/standard_output.h"
#include "app/stop_signals.h"
#include "app/window_launch.h"
#include "files/file_size_limit.h"
#include "files/process_umask.h"
#include "files/system_calls.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kExitFailures = 1;
constexpr int kExitUsage = 2;

using tarvel::app::Command;
using tarvel::app::CommandKind;

// Every command but the window's; out is standard output. quiet_when_reader_gone: see
// FilterStreams.
int RunCommand(const Command& command, std::ostream& out, bool quiet_when_reader_gone) {
    switch (command.kind) {
    case CommandKind::kHelp:
        out << tarvel::app::UsageText();
        return 0;
    case CommandKind::kVersion:
        out << tarvel::app::VersionText();
        return 0;
    case CommandKind::kUsageError:
        std::cerr << tarvel::app::UsageErrorText(command.error);
        return kExitUsage;
    case CommandKind::kWindow: // main starts the window before any command runs
        break;
    case CommandKind::kInfo: {
        tarvel::files::PosixSystemCalls calls;
        const auto policies = tarvel::app::MakeRepositoryPolicies(calls);
        return tarvel::app::RunInfo(command, calls, *policies, out, std::cerr);
    }
    case CommandKind::kCheck: {
        tarvel::files::PosixSystemCalls calls;
        const auto policies = tarvel::app::MakeRepositoryPolicies(calls);
        return tarvel::app::RunCheck(command, calls, *policies, STDIN_FILENO, out, std::cerr);
    }
    case CommandKind::kFix:
    case CommandKind::kUnix2Dos:
    case CommandKind::kDos2Unix: {
        tarvel::files::PosixSystemCalls calls;
        if (command.filter) {
            return tarvel::app::RunFilter(command, calls,
                                          {STDIN_FILENO, STDOUT_FILENO, std::cerr,
                                           isatty(STDIN_FILENO) == 1, quiet_when_reader_gone});
        }
        const bool progress_line = isatty(STDERR_FILENO) == 1 &&
                                   tarvel::app::TerminalTakesControlSequences(std::getenv("TERM"));
        return tarvel::app::RunBatch(command, calls, {out, std::cerr, progress_line, STDIN_FILENO},
                                     tarvel::files::ProcessUmask(calls));
    }
    }
    return kExitUsage;
}

} // namespace

int main(int argc, char** argv) {
    tarvel::files::IgnoreFileSizeLimitSignal();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const Command command = tarvel::app::ParseCommandLine(args);
    if (command.kind == CommandKind::kWindow) {
        return tarvel::app::LaunchWindow(argv);
    }

    const bool broken_pipe_ignored = tarvel::app::IgnoreBrokenPipeSignal();
    // Installed until the process ends: a second signal while the run stops is only recorded.
    std::optional<tarvel::app::StopSignals> stop_signals;
    // A filter ends by a signal at once, as any filter: what it wrote is the converted front
    // of its input, and there is nothing to remove.
    if ((command.kind == CommandKind::kUnix2Dos || command.kind == CommandKind::kDos2Unix ||
         command.kind == CommandKind::kFix) &&
        !command.filter) {
        stop_signals.emplace();
    }
    tarvel::app::StandardOutput out;
    const bool quiet_when_reader_gone = !broken_pipe_ignored;
    int status = RunCommand(command, out.stream(), quiet_when_reader_gone);
    const int error = out.Close();
    const bool reader_gone =
        status == tarvel::app::kExitReaderGone || (quiet_when_reader_gone && error == EPIPE);
    if (error != 0 && !reader_gone) {
        std::cerr << "tarvel: cannot write standard output: " << std::strerror(error) << '\n';
        // check's 1 says that files would change: a lost list is trouble.
        status = command.kind == CommandKind::kCheck ? tarvel::app::kCheckTrouble
                 : status == 0                       ? kExitFailures
                                                     : status;
    }
    if (const int signal = tarvel::app::ReceivedStopSignal(); signal != 0) {
        tarvel::app::EndBySignal(signal);
    }
    if (reader_gone) {
        tarvel::app::EndByBrokenPipe();
    }
    return status;
}
