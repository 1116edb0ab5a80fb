// tarvel.exe: batch mode in a console, or, without a command, the window program beside it.
// The arguments come from the wide command line in UTF-8; the output goes to the console in
// UTF-16, or as UTF-8 bytes to a file or a pipe; Ctrl-C and Ctrl-Break stop a run as SIGINT does
// on Linux.

#include "app/batch_mode.h"
#include "app/check_command.h"
#include "app/command_line.h"
#include "app/filter_mode.h"
#include "app/info_command.h"
#include "app/line_break_policy.h"
#include "app/stop_signals.h"
#include "app/windows/command_arguments.h"
#include "app/windows/console_stream.h"
#include "app/windows/window_start.h"
#include "files/process_umask.h"
#include "files/system_calls.h"

#include <optional>
#include <ostream>
#include <windows.h>

namespace {

constexpr int kExitFailures = 1;
constexpr int kExitUsage = 2;

using tarvel::app::Command;
using tarvel::app::CommandKind;

int HandleNumber(DWORD which) {
    return HandleToLong(GetStdHandle(which));
}

bool IsConsole(DWORD which) {
    return GetFileType(GetStdHandle(which)) == FILE_TYPE_CHAR;
}

// Whether the console of standard error draws the progress line's control sequences: Windows 10
// and later once asked to, older consoles and Wine's plain one never.
bool ProgressLineDrawn() {
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    return GetConsoleMode(err, &mode) != 0 &&
           SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

// Every command but the window's.
int RunCommand(const Command& command, std::ostream& out, std::ostream& err) {
    switch (command.kind) {
    case CommandKind::kHelp:
        out << tarvel::app::UsageText();
        return 0;
    case CommandKind::kVersion:
        out << tarvel::app::VersionText();
        return 0;
    case CommandKind::kUsageError:
        err << tarvel::app::UsageErrorText(command.error);
        return kExitUsage;
    case CommandKind::kWindow: // main starts the window before any command runs
        break;
    case CommandKind::kInfo: {
        tarvel::files::WindowsSystemCalls calls;
        const auto policies = tarvel::app::MakeRepositoryPolicies(calls);
        return tarvel::app::RunInfo(command, calls, *policies, out, err);
    }
    case CommandKind::kCheck: {
        tarvel::files::WindowsSystemCalls calls;
        const auto policies = tarvel::app::MakeRepositoryPolicies(calls);
        return tarvel::app::RunCheck(command, calls, *policies, HandleNumber(STD_INPUT_HANDLE), out,
                                     err);
    }
    case CommandKind::kFix:
    case CommandKind::kUnix2Dos:
    case CommandKind::kDos2Unix: {
        tarvel::files::WindowsSystemCalls calls;
        if (command.filter) {
            out.flush();
            return tarvel::app::RunFilter(command, calls,
                                          {HandleNumber(STD_INPUT_HANDLE),
                                           HandleNumber(STD_OUTPUT_HANDLE), err,
                                           IsConsole(STD_INPUT_HANDLE)});
        }
        return tarvel::app::RunBatch(
            command, calls,
            {out, err, !command.quiet && ProgressLineDrawn(), HandleNumber(STD_INPUT_HANDLE)},
            tarvel::files::ProcessUmask(calls));
    }
    }
    return kExitUsage;
}

} // namespace

int main() {
    tarvel::app::ConsoleStream err(STD_ERROR_HANDLE);
    Command command = tarvel::app::ParseCommandLine(tarvel::app::WideCommandLineArguments());
    if (command.kind == CommandKind::kWindow) {
        const int status = tarvel::app::StartWindowProgram(err.stream());
        (void)err.Close();
        return status;
    }
    tarvel::app::UseFullPaths(command);

    // Installed until the process ends: a second Ctrl-C while the run stops is only recorded.
    // A filter ends at once, as any filter: what it wrote is the converted front of its input.
    std::optional<tarvel::app::StopSignals> stop_signals;
    if ((command.kind == CommandKind::kUnix2Dos || command.kind == CommandKind::kDos2Unix ||
         command.kind == CommandKind::kFix) &&
        !command.filter) {
        stop_signals.emplace();
    }
    tarvel::app::ConsoleStream out(STD_OUTPUT_HANDLE);
    int status = RunCommand(command, out.stream(), err.stream());
    if (out.Close() != 0) {
        err.stream() << "tarvel: cannot write standard output\n";
        // check's 1 says that files would change: a lost list is trouble.
        status = command.kind == CommandKind::kCheck ? tarvel::app::kCheckTrouble
                 : status == 0                       ? kExitFailures
                                                     : status;
    }
    (void)err.Close();
    if (const int signal = tarvel::app::ReceivedStopSignal(); signal != 0) {
        tarvel::app::EndBySignal(signal);
    }
    return status;
}
