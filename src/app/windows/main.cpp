// tarvel.exe: batch mode in a console, or, without a command, the window program beside it.
// The arguments come from the wide command line in UTF-8; the output goes to the console in
// UTF-16, or as UTF-8 bytes to a file or a pipe; Ctrl-C and Ctrl-Break stop a run as SIGINT does
// on Linux.

#include "app/command_line.h"
#include "app/run_command.h"
#include "app/stop_signals.h"
#include "app/windows/command_arguments.h"
#include "app/windows/console_stream.h"
#include "app/windows/window_start.h"
#include "files/system_calls.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <windows.h>

namespace {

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

} // namespace

int main() {
    tarvel::app::ConsoleStream err(STD_ERROR_HANDLE);
    tarvel::app::Command command =
        tarvel::app::ParseCommandLine(tarvel::app::WideCommandLineArguments());
    if (command.kind == tarvel::app::CommandKind::kWindow) {
        const int status = tarvel::app::StartWindowProgram(err.stream());
        (void)err.Close();
        return status;
    }
    tarvel::app::UseFullPaths(command);

    // Installed until the process ends: a second Ctrl-C while the run stops is only recorded.
    std::optional<tarvel::app::StopSignals> stop_signals;
    if (tarvel::app::StopsAtItsNextLook(command)) {
        stop_signals.emplace();
    }
    tarvel::app::ConsoleStream out(STD_OUTPUT_HANDLE);
    tarvel::files::WindowsSystemCalls calls;
    int status = tarvel::app::RunCommand(command, {.calls = calls,
                                                   .out = out.stream(),
                                                   .err = err.stream(),
                                                   .in = HandleNumber(STD_INPUT_HANDLE),
                                                   .out_handle = HandleNumber(STD_OUTPUT_HANDLE),
                                                   .in_is_terminal = IsConsole(STD_INPUT_HANDLE),
                                                   .progress_line_drawn = ProgressLineDrawn,
                                                   .quiet_when_reader_gone = false});
    if (const unsigned long error = out.Close(); error != 0) {
        // Said as the file layer says a Win32 failure: by the errno that stands for it.
        status = tarvel::app::StatusOfLostOutput(
            command, status,
            std::strerror(tarvel::files::ErrnoOfWin32Error(static_cast<std::uint32_t>(error))),
            err.stream());
    }
    (void)err.Close();
    if (const int signal = tarvel::app::ReceivedStopSignal(); signal != 0) {
        tarvel::app::EndBySignal(signal);
    }
    return status;
}
