// tarvel: the window, or batch mode when the first word names a command. The window is a
// program of its own beside this one; batch mode runs here.

#include "app/batch_mode.h"
#include "app/command_line.h"
#include "app/info_command.h"
#include "app/window_launch.h"
#include "files/process_umask.h"
#include "files/system_calls.h"

#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kExitUsage = 2;

} // namespace

int main(int argc, char** argv) {
    using tarvel::app::CommandKind;
    const std::vector<std::string> args(argv + 1, argv + argc);
    const tarvel::app::Command command = tarvel::app::ParseCommandLine(args);

    switch (command.kind) {
    case CommandKind::kHelp:
        std::cout << tarvel::app::UsageText();
        return 0;
    case CommandKind::kVersion:
        std::cout << "tarvel " << TARVEL_VERSION << '\n';
        return 0;
    case CommandKind::kUsageError:
        std::cerr << "tarvel: " << command.error << '\n' << tarvel::app::UsageText();
        return kExitUsage;
    case CommandKind::kWindow:
        return tarvel::app::LaunchWindow(argv);
    case CommandKind::kInfo: {
        tarvel::files::PosixSystemCalls calls;
        return tarvel::app::RunInfo(command, calls, std::cout, std::cerr);
    }
    case CommandKind::kUnix2Dos:
    case CommandKind::kDos2Unix: {
        tarvel::files::PosixSystemCalls calls;
        return tarvel::app::RunBatch(command, calls,
                                     {std::cout, std::cerr, isatty(STDERR_FILENO) == 1},
                                     tarvel::files::ProcessUmask(calls));
    }
    }
    return kExitUsage;
}
