// The "Start" handler: the run over every input entry.

#include "convert/mod_tarvel.h"
#include "files/file_access.h"
#include "files/output_subfolders.h"
#include "platform/desktop.h"
#include "platform/path_separator.h"
#include "ui/descriptor_room.h"
#include "ui/frm_main.h"
#include "ui/input_entry.h"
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

void FrmMain::Check3_Click() {
    if (!Check3.checked()) {
        return;
    }
    platform::Desktop& desktop = services_.desktop;
    files::FileAccess& files = services_.files;

    // While dropped folders are still being listed, a run would take part of them.
    if (Text1.text().empty() || List1.count() == 0 || !files.FolderExists(Text1.text()) ||
        adding_folders()) {
        Check3.SetChecked(false);
        return;
    }

    running_ = true;
    RunReport report = std::exchange(next_run_seed_, RunReport{});
    report.start_time = desktop.TimeOfDay();
    const std::string folder = WithTrailingSeparator(Text1.text());
    const std::int64_t last_index = List1.count() - 1;
    progress_ = convert::Progress{};
    progress_.entry_count = last_index + 1;
    RunOutputGuard guard(List1, files);
    // Held open for the whole run: every output goes into this folder, even if its path comes
    // to lead elsewhere meanwhile. Should it not open, each entry says why.
    files::Result<files::OutputFolder> output_folder = files.OpenFolder(folder);
    // Into a folder that starts empty, an output's name needs no look before it is written.
    const bool fresh_folder = output_folder && files.FolderIsEmpty(output_folder.value());
    if (output_folder) {
        output_folder.value().set_fresh(fresh_folder);
    }
    // The folders of a tree's copies stay open from one entry to the next, as many as the
    // descriptors allow.
    files::OutputSubfolders subfolders(static_cast<std::size_t>(KeptFoldersThatFit(
        1, FreeDescriptors(DescriptorsOfJobs(1) + kSpareDescriptors + kMostKeptFolders + 1))));
    convert::ConvertServices converters{.files = files,
                                        .desktop = desktop,
                                        .kernels = services_.kernels,
                                        .progress = &progress_,
                                        .guard = &guard,
                                        .output_folder =
                                            output_folder ? &output_folder.value() : nullptr,
                                        .subfolders = &subfolders,
                                        .umask = services_.umask,
                                        .keep_date = services_.keep_date,
                                        .add_final_line_break = services_.add_final_line_break,
                                        .given_encoding = services_.given_encoding};

    // Batch mode may convert several entries at once, with the same outcome.
    const bool side_by_side = services_.jobs > 1 && last_index > 0;
    if (side_by_side) {
        RunSideBySide({.list = List1,
                       .folder = folder,
                       .lf_to_crlf = Option1.value(),
                       .jobs = services_.jobs,
                       .desktop = desktop,
                       .files = files,
                       .kernels = services_.kernels,
                       .progress = progress_,
                       .umask = services_.umask,
                       .keep_date = services_.keep_date,
                       .given_encoding = services_.given_encoding,
                       .add_final_line_break = services_.add_final_line_break,
                       .fresh_folder = fresh_folder,
                       .output_folder = output_folder ? &output_folder.value() : nullptr,
                       .quit_requested_anywhere = services_.quit_requested_anywhere,
                       .copy_binary_unchanged = &copy_binary_unchanged_,
                       .convert_entry = &services_.convert_entry},
                      report);
    }
    for (std::int64_t i = 0; !side_by_side && i <= last_index && !report.stopped; ++i) {
        Label1.SetCaption(StatusForEntry(i + 1));
        progress_.entry_number = i + 1;
        desktop.ProcessPendingEvents();
        if (desktop.QuitRequested()) {
            report.stopped = true;
            break;
        }
        // The list may have been emptied at the hand-over; an entry that is gone is not read.
        if (i >= List1.count()) {
            continue;
        }
        const std::string entry = List1.item(i);
        const std::optional<InputEntryParts> parts = SplitInputEntry(entry);
        if (!parts) {
            report.failures.push_back(
                {entry, entry, files::Error{"convert", entry, "not an input entry"}});
            continue;
        }
        const std::string output_path = folder + parts->name;
        converters.copy_binary_unchanged = copy_binary_unchanged_.contains(entry);
        const auto result = ConvertEntry(&services_.convert_entry, Option1.value(), parts->path,
                                         output_path, converters);
        if (!result) {
            report.failures.push_back({parts->name, parts->path, result.error()});
            continue;
        }
        if (result.value().completion == convert::Completion::kStopped) {
            report.stopped = true;
            report.stopped_name = parts->name;
            break;
        }
        if (result.value().copied_unchanged) {
            report.skipped.push_back({.name = parts->name,
                                      .input_path = parts->path,
                                      .reason = kCopiedUnchanged,
                                      .while_walking = true});
            continue;
        }
        if (result.value().unchanged) {
            ++report.unchanged;
            continue;
        }
        ++report.converted;
        if (result.value().looks_binary) {
            report.looks_binary.push_back({parts->name, parts->path});
        }
    }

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
