#include "app/batch_mode.h"

#include "app/console_desktop.h"
#include "app/quoted_name.h"
#include "app/report_lines.h"
#include "app/stop_signals.h"
#include "dialogs/dialog_platform.h"
#include "files/file_access.h"
#include "platform/path_separator.h"
#include "ui/frm_main.h"

#include <algorithm>
#include <cassert>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace tarvel::app {
namespace {

constexpr int kExitFailures = 1;
constexpr int kExitUsage = 2;
constexpr int kExitSignal = 128;

// The absolute path, without "." steps, doubled or trailing separators, so that "a.txt",
// "./a.txt" and ".//a.txt" give one entry. ".." stays: through a symbolic link it need not lead
// where the text suggests.
std::string AbsolutePath(const std::string& argument, const std::string& current) {
    constexpr char kSeparator = platform::kPathSeparator;
    const std::string absolute = !argument.empty() && argument.front() == kSeparator
                                     ? argument
                                     : current + kSeparator + argument;
    std::string cleaned;
    cleaned.reserve(absolute.size());
    std::size_t at = 0;
    while (at < absolute.size()) {
        const std::size_t end = std::min(absolute.find(kSeparator, at), absolute.size());
        const std::string_view step(absolute.data() + at, end - at);
        if (!step.empty() && step != ".") {
            cleaned.append(1, kSeparator).append(step);
        }
        at = end + 1;
    }
    return cleaned.empty() ? std::string(1, kSeparator) : cleaned;
}

// A file argument as the file chooser would answer it, an absolute folder and the name, added
// as "Browse For Files" adds a chosen file.
void AddFileArgument(ui::FrmMain& form, const std::string& argument, const std::string& current) {
    const std::string path = AbsolutePath(argument, current);
    const std::size_t cut = path.rfind(platform::kPathSeparator);
    const std::string folder = cut == std::string::npos ? std::string{} : path.substr(0, cut + 1);
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    form.AddInputEntries(folder, {name}, 1);
}

// Whether a file stands where the stopped entry's copy would have gone: an unfinished copy does
// not stay under that name, so a file there is the copy from before.
bool OlderCopyStands(files::FileAccess& files, const std::string& output_folder,
                     const ui::RunReport& report) {
    if (report.stopped_name.empty()) {
        return false;
    }
    const auto identity =
        files.Identity(output_folder + platform::kPathSeparator + report.stopped_name);
    return identity && identity.value().has_value();
}

} // namespace

int RunBatch(const Command& command, files::SystemCalls& calls, BatchStreams streams,
             mode_t umask) {
    files::FileAccess files(calls);
    if (!files.FolderExists(command.output_folder)) {
        streams.err << "tarvel: output folder "
                    << QuotedName(command.output_folder, NameQuoting::kAlways)
                    << " is not an existing folder\n"
                    << UsageText();
        return kExitUsage;
    }

    ConsoleDesktop desktop(streams.out, streams.err, streams.err_is_terminal && !command.quiet,
                           !command.quiet);
    dialogs::DialogPlatform dialog_platform(desktop);
    ui::FrmMain form(ui::FormServices{
        .desktop = desktop, .files = files, .dialogs = dialog_platform.services(), .umask = umask});
    desktop.Watch(form.progress());

    std::error_code failed;
    const std::string current = std::filesystem::current_path(failed).string();
    for (const std::string& file : command.files) {
        AddFileArgument(form, file, current);
    }
    form.Text1.SetText(command.output_folder);
    (command.kind == CommandKind::kDos2Unix ? form.Option2 : form.Option1).SetValue(true);
    form.Check3.UserClick();
    desktop.ClearProgress();

    const ui::RunReport& report = form.last_run();
    // A stopped run shows no message box; what it did is printed all the same.
    if (report.stopped && !command.quiet) {
        streams.out << ui::CompletionSummary(report) << '\n' << std::flush;
    }
    for (const ui::EntryFailure& failure : report.failures) {
        streams.err << FailureLine(failure.name, failure.error) << '\n';
    }
    for (const ui::BinaryEntry& binary : report.looks_binary) {
        streams.err << BinaryLine(binary.name) << '\n';
    }
    if (report.stopped) {
        const int signal = ReceivedStopSignal();
        assert(signal != 0 && "batch mode stops only for a signal");
        streams.err << StoppedLine(report, form.List1.count(), signal,
                                   OlderCopyStands(files, command.output_folder, report))
                    << '\n';
        return kExitSignal + signal;
    }
    return report.failures.empty() ? 0 : kExitFailures;
}

} // namespace tarvel::app
