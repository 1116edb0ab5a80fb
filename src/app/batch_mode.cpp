#include "app/batch_mode.h"

#include "app/console_desktop.h"
#include "dialogs/dialog_platform.h"
#include "platform/file_access.h"
#include "platform/path_separator.h"
#include "ui/frm_main.h"

#include <filesystem>
#include <system_error>

namespace tarvel::app {
namespace {

constexpr int kExitFailures = 1;
constexpr int kExitUsage = 2;

// The absolute path, without "." steps and doubled separators, so that "a.txt" and "./a.txt"
// give one entry. ".." stays: through a symbolic link it need not lead where the text suggests.
std::string AbsolutePath(const std::string& argument) {
    std::error_code failed;
    const std::filesystem::path absolute = std::filesystem::absolute(argument, failed);
    if (failed) {
        return argument;
    }
    std::filesystem::path cleaned;
    for (const std::filesystem::path& step : absolute) {
        if (step != "." && !step.empty()) {
            cleaned /= step;
        }
    }
    return cleaned.string();
}

// A file argument as the file chooser would answer it, an absolute folder and the name, added
// as "Browse For Files" adds a chosen file.
void AddFileArgument(ui::FrmMain& form, const std::string& argument) {
    std::string path = AbsolutePath(argument);
    while (path.size() > 1 && path.back() == platform::kPathSeparator) {
        path.pop_back();
    }
    const std::size_t cut = path.rfind(platform::kPathSeparator);
    const std::string folder = cut == std::string::npos ? std::string{} : path.substr(0, cut + 1);
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    form.AddInputEntries(folder, {name}, 1);
}

} // namespace

int RunBatch(const Command& command, platform::SystemCalls& calls, BatchStreams streams) {
    platform::FileAccess files(calls);
    if (!files.FolderExists(command.output_folder)) {
        streams.err << "tarvel: output folder '" << command.output_folder
                    << "' is not an existing folder\n"
                    << UsageText();
        return kExitUsage;
    }

    ConsoleDesktop desktop(streams.out, streams.err, streams.err_is_terminal);
    dialogs::DialogPlatform dialog_platform(desktop);
    ui::FrmMain form(ui::FormServices{desktop, files, dialog_platform.services()});
    desktop.Watch(form.progress());

    for (const std::string& file : command.files) {
        AddFileArgument(form, file);
    }
    form.Text1.SetText(command.output_folder);
    (command.kind == CommandKind::kDos2Unix ? form.Option2 : form.Option1).SetValue(true);
    form.Check3.UserClick();
    desktop.ClearProgress();

    for (const ui::EntryFailure& failure : form.last_run().failures) {
        streams.err << "tarvel: " << failure.Line() << '\n';
    }
    return form.last_run().failures.empty() ? 0 : kExitFailures;
}

} // namespace tarvel::app
