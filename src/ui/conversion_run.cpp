// The "Start" handler: the run over every input entry.

#include "convert/mod_tarvel.h"
#include "files/file_access.h"
#include "files/output_subfolders.h"
#include "platform/desktop.h"
#include "platform/path_separator.h"
#include "ui/descriptor_room.h"
#include "ui/entry_outcome.h"
#include "ui/frm_main.h"
#include "ui/input_entry.h"
#include "ui/input_list.h"
#include "ui/run_output_guard.h"
#include "ui/side_by_side_run.h"

#include <cstddef>
#include <string>
#include <utility>

namespace tarvel::ui {
namespace {

std::string StatusForEntry(std::int64_t number) {
    return " Status:  Re-writing file # " + std::to_string(number) + "...";
}

std::string WithTrailingSeparator(std::string folder) {
    if (folder.empty() || folder.back() != platform::kPathSeparator) {
        folder += platform::kPathSeparator;
    }
    return folder;
}

} // namespace

// What a run holds from its start to its end: the output folder, the rules of what it may
// overwrite, the subfolders it keeps open and the services every conversion gets.
class PreparedRun {
public:
    PreparedRun(const ListBox& list, const FormServices& services, convert::Progress& progress,
                std::string folder_path)
        : folder(std::move(folder_path)), entry_count(list.count()),
          guard(list, services.files, folder),
          // Held open for the whole run: every output goes into this folder, even if its path
          // comes to lead elsewhere meanwhile. Should it not open, each entry says why.
          output_folder(services.files.OpenFolder(folder)),
          // Into a folder that starts empty, an output's name needs no look before it is
          // written.
          fresh_folder(output_folder && services.files.FolderIsEmpty(output_folder.value())),
          // The folders of a tree's copies stay open from one entry to the next, as many as the
          // descriptors allow.
          subfolders(static_cast<std::size_t>(KeptFoldersThatFit(
              1,
              FreeDescriptors(DescriptorsOfJobs(1) + kSpareDescriptors + kMostKeptFolders + 1)))),
          converters{.files = services.files,
                     .desktop = services.desktop,
                     .kernels = services.kernels,
                     .progress = &progress,
                     .guard = &guard,
                     .output_folder = open_folder(),
                     .subfolders = &subfolders,
                     .umask = services.umask,
                     .keep_date = services.keep_date,
                     .add_final_line_break = services.add_final_line_break,
                     .given_encoding = services.given_encoding} {
        if (output_folder) {
            output_folder.value().set_fresh(fresh_folder);
        }
    }
    PreparedRun(const PreparedRun&) = delete;
    PreparedRun& operator=(const PreparedRun&) = delete;

    [[nodiscard]] files::OutputFolder* open_folder() {
        return output_folder ? &output_folder.value() : nullptr;
    }

    const std::string folder; // with its trailing separator
    const std::int64_t entry_count;
    RunOutputGuard guard;
    files::Result<files::OutputFolder> output_folder;
    const bool fresh_folder;
    files::OutputSubfolders subfolders;
    convert::ConvertServices converters;
};

void FrmMain::Check3_Click() {
    if (!Check3.checked()) {
        return;
    }
    if (!RunCanStart()) {
        Check3.SetChecked(false);
        return;
    }
    running_ = true;
    RunReport report = StartReport();
    PreparedRun run(List1, services_, progress_, WithTrailingSeparator(Text1.text()));
    // Batch mode may convert several entries at once, with the same outcome.
    if (services_.jobs > 1 && run.entry_count > 1) {
        ConvertSideBySide(run, report);
    } else {
        ConvertOneAfterTheOther(run, report);
    }
    FinishRun(std::move(report));
}

bool FrmMain::RunCanStart() const {
    // While dropped folders are still being listed, a run would take part of them.
    return !Text1.text().empty() && List1.count() != 0 &&
           services_.files.FolderExists(Text1.text()) && !adding_folders();
}

RunReport FrmMain::StartReport() {
    RunReport report = std::exchange(next_run_seed_, RunReport{});
    report.start_time = services_.desktop.TimeOfDay();
    progress_ = convert::Progress{};
    progress_.entry_count = List1.count();
    return report;
}

void FrmMain::ConvertSideBySide(PreparedRun& run, RunReport& report) {
    RunSideBySide({.list = List1,
                   .folder = run.folder,
                   .lf_to_crlf = Option1.value(),
                   .jobs = services_.jobs,
                   .desktop = services_.desktop,
                   .files = services_.files,
                   .kernels = services_.kernels,
                   .progress = progress_,
                   .umask = services_.umask,
                   .keep_date = services_.keep_date,
                   .given_encoding = services_.given_encoding,
                   .add_final_line_break = services_.add_final_line_break,
                   .fresh_folder = run.fresh_folder,
                   .output_folder = run.open_folder(),
                   .quit_requested_anywhere = services_.quit_requested_anywhere,
                   .convert_entry = &services_.convert_entry},
                  report);
}

void FrmMain::ConvertOneAfterTheOther(PreparedRun& run, RunReport& report) {
    for (std::int64_t i = 0; i < run.entry_count && !report.stopped; ++i) {
        Label1.SetCaption(StatusForEntry(i + 1));
        progress_.entry_number = i + 1;
        services_.desktop.ProcessPendingEvents();
        if (services_.desktop.QuitRequested()) {
            report.stopped = true;
            return;
        }
        // The list may have been emptied at the hand-over; an entry that is gone is not read.
        if (i < List1.count() && ConvertListed(run, i, report)) {
            return;
        }
    }
}

bool FrmMain::ConvertListed(PreparedRun& run, std::int64_t index, RunReport& report) {
    const std::string& entry = List1.item(index);
    const std::optional<InputEntryParts> parts = SplitInputEntry(entry);
    if (!parts) {
        return AddToReport(report, entry, EntryOutcome::kFailed, NotAnInputEntry(entry));
    }
    run.converters.copy_binary_unchanged = (List1.item_data(index) & kCopyBinaryUnchanged) != 0;
    run.guard.Start(static_cast<std::size_t>(index));
    const auto result = ConvertEntry(&services_.convert_entry, Option1.value(), parts->path,
                                     run.folder + parts->name, run.converters);
    return AddToReport(report, entry, result);
}

void FrmMain::FinishRun(RunReport report) {
    platform::Desktop& desktop = services_.desktop;
    if (!report.stopped) {
        Label1.SetCaption(kStatusReady);
        desktop.ProcessPendingEvents();
        report.stopped = desktop.QuitRequested();
    }
    report.end_time = desktop.TimeOfDay();
    last_run_ = std::move(report);
    if (!last_run_.stopped) {
        desktop.MessageBox(CompletionMessage(last_run_));
    }
    running_ = false;
    Check3.SetChecked(false);
}

} // namespace tarvel::ui
