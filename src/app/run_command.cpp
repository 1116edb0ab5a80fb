#include "app/run_command.h"

#include "app/batch_mode.h"
#include "app/check_command.h"
#include "app/filter_mode.h"
#include "app/info_command.h"
#include "app/line_break_policy.h"
#include "files/process_umask.h"
#include "files/system_calls.h"

namespace tarvel::app {
namespace {

constexpr int kExitFailures = 1;
constexpr int kExitUsage = 2;

} // namespace

int RunCommand(const Command& command, const SystemParts& parts) {
    switch (command.kind) {
    case CommandKind::kHelp:
        parts.out << UsageText();
        return 0;
    case CommandKind::kVersion:
        parts.out << VersionText();
        return 0;
    case CommandKind::kUsageError:
        parts.err << UsageErrorText(command.error);
        return kExitUsage;
    case CommandKind::kWindow: // main starts the window before any command runs
        break;
    case CommandKind::kInfo: {
        const auto policies = MakeRepositoryPolicies(parts.calls);
        return RunInfo(command, parts.calls, *policies, parts.out, parts.err);
    }
    case CommandKind::kCheck: {
        const auto policies = MakeRepositoryPolicies(parts.calls);
        return RunCheck(command, parts.calls, *policies, parts.in, parts.out, parts.err);
    }
    case CommandKind::kFix:
    case CommandKind::kUnix2Dos:
    case CommandKind::kDos2Unix: {
        if (command.filter) {
            // The filter writes to the handle itself.
            parts.out.flush();
            return RunFilter(command, parts.calls,
                             {parts.in, parts.out_handle, parts.err, parts.in_is_terminal,
                              parts.quiet_when_reader_gone});
        }
        const bool progress_line = !command.quiet && parts.progress_line_drawn();
        return RunBatch(command, parts.calls, {parts.out, parts.err, progress_line, parts.in},
                        files::ProcessUmask(parts.calls));
    }
    }
    return kExitUsage;
}

bool StopsAtItsNextLook(const Command& command) {
    // A filter ends by a signal at once, as any filter: what it wrote is the converted front of
    // its input, and there is nothing to remove.
    return (command.kind == CommandKind::kUnix2Dos || command.kind == CommandKind::kDos2Unix ||
            command.kind == CommandKind::kFix) &&
           !command.filter;
}

int StatusOfLostOutput(const Command& command, int status, const std::string& reason,
                       std::ostream& err) {
    err << "tarvel: cannot write standard output: " << reason << '\n';
    // check's 1 says that files would change: a lost list is trouble.
    if (command.kind == CommandKind::kCheck) {
        return kCheckTrouble;
    }
    return status == 0 ? kExitFailures : status;
}

} // namespace tarvel::app
