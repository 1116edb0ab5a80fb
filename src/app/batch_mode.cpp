#include "app/batch_mode.h"

#include "app/console_desktop.h"
#include "app/fix_plans.h"
#include "app/in_place_run.h"
#include "app/line_break_policy.h"
#include "app/name_list.h"
#include "app/quoted_name.h"
#include "app/report_lines.h"
#include "app/stop_signals.h"
#include "convert/progress.h"
#include "dialogs/dialog_platform.h"
#include "files/file_access.h"
#include "files/git_listing.h"
#include "files/one_processor.h"
#include "files/system_calls.h"
#include "files/unique_fd.h"
#include "platform/path_separator.h"
#include "ui/folder_entries.h"
#include "ui/frm_main.h"
#include "ui/input_entry.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string_view>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include "files/windows/wide_text.h"
#endif

namespace tarvel::app {
namespace {

constexpr int kExitFailures = 1;
constexpr int kExitUsage = 2;
constexpr int kExitSignal = 128;

constexpr char kSeparator = platform::kPathSeparator;

bool IsRelative(const std::string& path) {
#ifdef _WIN32
    // A drive's path ("C:\...") or a share's ("\\server\share\...").
    if ((path.size() >= 2 && path[1] == ':') || path.starts_with("\\\\")) {
        return false;
    }
#endif
    return path.empty() || path.front() != kSeparator;
}

// The path without "." steps or doubled separators, so that "a.txt", "./a.txt" and ".//a.txt"
// give one entry. ".." stays: through a symbolic link it need not lead where the text suggests.
// A path that ends in separators or a "." step ends in one separator: it names a folder, and a
// file there fails to open ("Not a directory") as it should.
std::string CleanPath(const std::string& path) {
#ifdef _WIN32
    // The Windows program hands over full paths from GetFullPathName, clean already, but for
    // the "." step that -r keeps at the end of a folder that stands for its files.
    if (!IsRelative(path)) {
        return path.ends_with("\\.") ? path.substr(0, path.size() - 1) : path;
    }
#endif
    const bool absolute = !IsRelative(path);
    std::string cleaned;
    cleaned.reserve(path.size());
    std::size_t at = 0;
    bool names_a_folder = false;
    while (at < path.size()) {
        const std::size_t end = std::min(path.find(kSeparator, at), path.size());
        const std::string_view step(path.data() + at, end - at);
        names_a_folder = end < path.size() || step == ".";
        if (!step.empty() && step != ".") {
            if (absolute || !cleaned.empty()) {
                cleaned += kSeparator;
            }
            cleaned.append(step);
        }
        at = end + 1;
    }
    if (cleaned.empty()) {
        return absolute ? std::string(1, kSeparator) : std::string(".");
    }
    if (names_a_folder) {
        cleaned += kSeparator;
    }
    return cleaned;
}

// The working folder, to make relative names absolute. When it has no path (it was removed, or
// a folder above it may not be read) one line says so, and relative names are opened as given:
// never as if they stood in the root folder.
std::optional<std::string> WorkingFolder(std::ostream& err) {
    std::error_code failed;
    std::string current = std::filesystem::current_path(failed).string();
    if (failed) {
        err << "tarvel: cannot find the path of the working folder: " << failed.message()
            << "; relative file names are opened as given\n";
        return std::nullopt;
    }
    return current;
}

// The path of a file argument's entry: absolute, so that the list shows where each file is,
// but relative as given without a working folder, or where the absolute path would be too long
// to open (a working folder deeper than PATH_MAX): the kernel reaches a relative name from the
// working folder at any depth.
std::string EntryPath(const std::string& argument, const std::optional<std::string>& current) {
    if (!IsRelative(argument) || !current) {
        return CleanPath(argument);
    }
    std::string absolute = CleanPath(*current + kSeparator + argument);
#ifndef _WIN32
    if (absolute.size() >= PATH_MAX) {
        return CleanPath(argument);
    }
#endif
    return absolute;
}

// A file argument as the file chooser would answer it, a folder and the name, added as "Browse
// For Files" adds a chosen file. The folder is absolute, or relative ("./" for a bare name; see
// EntryPath). A separator at the end stays with the name, which then names a folder.
void AddFileArgument(ui::FrmMain& form, const std::string& argument,
                     const std::optional<std::string>& current) {
    const std::string path = EntryPath(argument, current);
    const bool names_a_folder = path.size() > 1 && path.back() == kSeparator;
    std::size_t cut = path.rfind(kSeparator, names_a_folder ? path.size() - 2 : std::string::npos);
    if (cut == std::string::npos && !IsRelative(path)) {
        cut = path.rfind(kSeparator); // a root: "C:\" on Windows
    }
    const std::string folder =
        cut == std::string::npos ? std::string{'.', kSeparator} : path.substr(0, cut + 1);
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    form.AddInputEntries(folder, {name}, 1);
}

// A list's name in messages: its path, or standard input for "-".
std::string ListName(const std::string& list, NameQuoting quoting) {
    return list == "-" ? std::string("standard input") : QuotedName(list, quoting);
}

#ifdef _WIN32
// A listed name as the command line's files are made (see UseFullPaths): a full path, '/'
// turned into '\', so that its folder and name split at the last separator.
std::string FullListedName(files::SystemCalls& calls, std::string name) {
    std::wstring full;
    if (calls.FullPath(files::Widened(name), &full) != 0) {
        return name; // it fails when it is opened, with the reason
    }
    return files::Narrowed(full);
}
#endif

// The names of the lists of --files-from, added as file arguments are. A list that cannot be
// read to its end converts nothing: part of what was asked would pass for all of it.
bool AddListedFiles(const Command& command, files::SystemCalls& calls, const BatchStreams& streams,
                    const std::function<void(const std::string&)>& add_argument) {
    const NameSeparator separator =
        command.null_separated ? NameSeparator::kNul : NameSeparator::kLineBreak;
    for (const std::string& list : command.files_from) {
        files::UniqueFd own;
        if (list != "-") {
            files::Result<files::UniqueFd> opened = OpenNameList(calls, list);
            if (!opened) {
                streams.err << "tarvel: cannot open " << ListName(list, NameQuoting::kAlways)
                            << ": " << opened.error().reason << "; nothing was converted\n";
                return false;
            }
            own = std::move(opened).value();
        }
#ifdef _WIN32
        const auto each_name = [&](std::string name) {
            add_argument(FullListedName(calls, std::move(name)));
        };
#else
        const auto each_name = [&](const std::string& name) { add_argument(name); };
#endif
        const auto added =
            ReadNameList(calls, list == "-" ? streams.in : own.get(), list, separator, each_name);
        if (!added) {
            streams.err << "tarvel: cannot read " << ListName(list, NameQuoting::kAlways) << ": "
                        << added.error().reason << "; nothing was converted\n";
            return false;
        }
        for (const std::int64_t number : added.value()) {
            streams.err << "tarvel: " << ListName(list, NameQuoting::kLeadingName) << ": name "
                        << number << " is empty; skipped\n";
        }
    }
    return true;
}

// Whether a file stands where the stopped entry's copy would have gone: an unfinished copy does
// not stay under that name, so a file there is the copy from before.
bool OlderCopyStands(files::FileAccess& files, const std::string& output_folder,
                     const ui::RunReport& report) {
    if (report.stopped_name.empty()) {
        return false;
    }
    const auto identity = files.Identity(output_folder + kSeparator + report.stopped_name);
    return identity && identity.value().has_value();
}

// The window's way: the folder in the output-folder box, the direction in the options, and
// "Start" pressed.
ui::RunReport RunInOutputFolder(ui::FrmMain& form, const Command& command, ui::RunReport seed) {
    form.Text1.SetText(command.output_folder);
    form.StartNextRunWith(std::move(seed));
    (command.kind == CommandKind::kDos2Unix ? form.Option2 : form.Option1).SetValue(true);
    form.Check3.UserClick();
    return form.last_run();
}

// The window has no in-place mode: the form's list holds the entries, and the in-place run
// converts them with the form's services.
ui::RunReport RunInPlaceOfForm(const ui::FrmMain& form, const Command& command,
                               ConsoleDesktop& desktop, files::FileAccess& files, mode_t umask,
                               ui::RunReport seed, const FixPlans& plans) {
    convert::Progress progress;
    desktop.Watch(progress);
    convert::ConvertServices services{.files = files,
                                      .desktop = desktop,
                                      .progress = &progress,
                                      .umask = umask,
                                      .convert_binary_in_place = command.force,
                                      .keep_date = command.keep_date,
                                      .sync = command.sync,
                                      .add_final_line_break = command.add_eol,
                                      .given_encoding = command.given_encoding};
    ui::RunReport report =
        command.kind == CommandKind::kFix
            ? RunInPlace(
                  form.List1,
                  [&plans](const std::string& path, convert::ConvertServices& with) {
                      return plans.InPlace(path, with);
                  },
                  services, std::move(seed))
            : RunInPlace(form.List1,
                         command.kind == CommandKind::kDos2Unix ? InPlaceDirection::kDos2Unix
                                                                : InPlaceDirection::kUnix2Dos,
                         services, std::move(seed));
    desktop.Watch(form.progress());
    return report;
}

// Folders that held no file to convert: nothing to run, and the closing message all the same.
ui::RunReport RunWithoutEntries(ConsoleDesktop& desktop, ui::RunReport seed) {
    seed.start_time = desktop.TimeOfDay();
    seed.end_time = seed.start_time;
    desktop.MessageBox(ui::CompletionMessage(seed));
    return seed;
}

// fix: the plan of every entry of the form's list, before the run. The censuses are read side
// by side, in place too: reading two names of one file at once harms nothing.
void MakeFixPlans(const ui::FrmMain& form, const Command& command, files::SystemCalls& calls,
                  PolicyLookup* given, std::ostream& err, FixPlans& plans) {
    std::vector<std::string> paths;
    std::vector<std::string> names;
    paths.reserve(static_cast<std::size_t>(form.List1.count()));
    names.reserve(paths.capacity());
    for (std::int64_t i = 0; i < form.List1.count(); ++i) {
        if (const std::optional<ui::InputEntryParts> parts =
                ui::SplitInputEntry(form.List1.item(i))) {
            paths.push_back(parts->path);
            names.push_back(parts->name);
        }
    }
    std::unique_ptr<PolicyLookup> own = given == nullptr ? MakeRepositoryPolicies(calls) : nullptr;
    Command reading = command;
    reading.in_place = false;
    plans.Make(paths, names, command, calls, given == nullptr ? *own : *given, JobsFor(reading),
               err);
}

// fix: each copy made by its entry's plan; the other commands follow the form's direction.
ui::EntryConversion FixCopies(const Command& command, const FixPlans& plans) {
    if (command.kind != CommandKind::kFix) {
        return {};
    }
    return [&plans](const std::string& input, const std::string& output,
                    convert::ConvertServices& with) { return plans.Copy(input, output, with); };
}

} // namespace

// How many files a run converts side by side: as asked, or one per processor this process may
// run on (so `taskset -c 0` means one), at most kDefaultJobsAtMost. More jobs than processors
// only wait for their turn (every file waits for the decisions of the files before it, and the
// kernel creates the files of one folder one after the other), so asking for more gets the
// default. In place, one after the other: two entries may lead to one file through links, and
// replacing it twice at once would lose a conversion.
int JobsFor(const Command& command) {
    if (command.in_place) {
        return 1;
    }
    const int processors = command.processors > 0 ? command.processors : files::UsableProcessors();
    if (command.jobs > 0 && command.jobs <= processors) {
        return command.jobs;
    }
    return std::clamp(processors, 1, kDefaultJobsAtMost);
}

bool TerminalTakesControlSequences(const char* term) {
    return term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

int RunBatch(const Command& command, files::SystemCalls& calls, BatchStreams streams, mode_t umask,
             PolicyLookup* policies) {
    files::FileAccess files(calls);
    if (!command.in_place && !files.FolderExists(command.output_folder)) {
        streams.err << UsageErrorText("output folder " +
                                      QuotedName(command.output_folder, NameQuoting::kAlways) +
                                      " is not an existing folder");
        return kExitUsage;
    }

    // fix: each entry's conversion by its plan, made once the list is complete.
    FixPlans plans;
    ConsoleDesktop desktop(streams.out, streams.err, streams.err_is_terminal && !command.quiet,
                           !command.quiet);
    dialogs::DialogPlatform dialog_platform(desktop);
    const int jobs = JobsFor(command);
    ui::FrmMain form(
        ui::FormServices{.desktop = desktop,
                         .files = files,
                         .dialogs = dialog_platform.services(),
                         .umask = umask,
                         .keep_date = command.keep_date,
                         .given_encoding = command.given_encoding,
                         .add_final_line_break = command.add_eol,
                         .jobs = jobs,
                         .quit_requested_anywhere = [] { return ReceivedStopSignal() != 0; },
                         .convert_entry = FixCopies(command, plans)});
    desktop.Watch(form.progress());

    const std::optional<std::string> current =
        !command.files_from.empty() || std::ranges::any_of(command.files, IsRelative)
            ? WorkingFolder(streams.err)
            : std::nullopt;
    // What walking folder trees passed over or could not read, counted with the run.
    ui::RunReport seed;
    files::GitListing git(calls);
    bool said_no_git = false;
    const files::WalkRules globs = ui::GlobRules(command.include, command.exclude);
    // A name typed or listed: with -r a folder stands for the files under it.
    const auto add_argument = [&](const std::string& file) {
        if (command.recursive && ui::NamesAFolder(calls, file)) {
            if (!ui::AddFolderArgument(form, calls, file, EntryPath(file, current),
                                       command.in_place ? std::string{} : command.output_folder,
                                       command.no_ignore ? nullptr : &git, globs, seed,
                                       !command.in_place && !command.force) &&
                !std::exchange(said_no_git, true)) {
                streams.err << "tarvel: git could not be run: ignore files are not read, and "
                               "every file of the trees is taken\n";
            }
            return;
        }
        AddFileArgument(form, file, current);
    };
    for (const std::string& file : command.files) {
        add_argument(file);
    }
    if (!AddListedFiles(command, calls, streams, add_argument)) {
        return kExitUsage;
    }
    if (command.kind == CommandKind::kFix) {
        MakeFixPlans(form, command, calls, policies, streams.err, plans);
    }
    const ui::RunReport report =
        form.List1.count() == 0 ? RunWithoutEntries(desktop, std::move(seed))
        : command.in_place
            ? RunInPlaceOfForm(form, command, desktop, files, umask, std::move(seed), plans)
            : RunInOutputFolder(form, command, std::move(seed));
    desktop.ClearProgress();

    // A stopped run shows no message box; what it did is printed all the same.
    if (report.stopped && !command.quiet) {
        streams.out << ui::CompletionSummary(report) << '\n' << std::flush;
    }
    for (const ui::EntryFailure& failure : report.failures) {
        streams.err << FailureLine(failure.name, failure.error, failure.input_path) << '\n';
    }
    for (const ui::SkippedEntry& skipped : report.skipped) {
        if (skipped.while_walking && !command.verbose) {
            continue;
        }
        streams.err << SkippedLine(skipped) << '\n';
    }
    for (const ui::BinaryEntry& binary : report.looks_binary) {
        streams.err << BinaryLine(binary.name) << '\n';
    }
    if (report.stopped) {
        const int signal = ReceivedStopSignal();
        assert(signal != 0 && "batch mode stops only for a signal");
        const StoppedFile stopped_file = command.in_place ? StoppedFile::kLeftAsItWas
                                         : OlderCopyStands(files, command.output_folder, report)
                                             ? StoppedFile::kOlderCopy
                                             : StoppedFile::kNoCopy;
        streams.err << StoppedLine(report, form.List1.count(), signal, stopped_file,
                                   jobs > 1 && form.List1.count() > 1)
                    << '\n';
        return kExitSignal + signal;
    }
    return report.failures.empty() ? 0 : kExitFailures;
}

} // namespace tarvel::app
