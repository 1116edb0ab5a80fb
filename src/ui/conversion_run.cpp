// The "Start" handler: the run over every input entry.

#include "convert/mod_tarvel.h"
#include "files/file_access.h"
#include "platform/desktop.h"
#include "platform/path_separator.h"
#include "ui/frm_main.h"
#include "ui/input_entry.h"

#include <set>
#include <string>

namespace tarvel::ui {
namespace {

using files::FileIdentity;

std::string StatusForEntry(std::int64_t number) {
    return " Status:  Re-writing file # " + std::to_string(number) + "...";
}

std::string WithTrailingSeparator(std::string folder) {
    if (folder.empty() || folder.back() != platform::kPathSeparator) {
        folder += platform::kPathSeparator;
    }
    return folder;
}

// The files the entries read, as far as they exist now.
std::set<FileIdentity> InputIdentities(const ListBox& list, files::FileAccess& files) {
    std::set<FileIdentity> identities;
    for (const std::string& entry : list.items()) {
        if (const auto parts = SplitInputEntry(entry)) {
            if (auto identity = files.Identity(parts->path); identity && identity.value()) {
                identities.insert(*identity.value());
            }
        }
    }
    return identities;
}

// No entry may overwrite another entry's result, nor another entry's input.
class RunOutputGuard final : public convert::OutputGuard {
public:
    RunOutputGuard(const ListBox& list, files::FileAccess& files) : list_(list), files_(files) {}

    std::optional<files::Error> Check(const std::string& output_path,
                                      const std::optional<FileIdentity>& existing,
                                      const FileIdentity& input) override {
        if (!existing) {
            return std::nullopt;
        }
        if (written_.contains(*existing)) {
            return files::Error{"write", output_path,
                                "another entry of this run has been written there"};
        }
        // The inputs are looked up once, when an output exists already: into a fresh folder
        // nothing can be overwritten.
        if (!inputs_) {
            inputs_ = InputIdentities(list_, files_);
        }
        if (*existing != input && inputs_->contains(*existing)) {
            return files::Error{"write", output_path, "it is the input file of another entry"};
        }
        return std::nullopt;
    }

    void Written(const FileIdentity& output) override { written_.insert(output); }

private:
    const ListBox& list_;
    files::FileAccess& files_;
    std::optional<std::set<FileIdentity>> inputs_;
    std::set<FileIdentity> written_;
};

} // namespace

void FrmMain::Check3_Click() {
    if (!Check3.checked()) {
        return;
    }
    platform::Desktop& desktop = services_.desktop;
    files::FileAccess& files = services_.files;

    if (Text1.text().empty() || List1.count() == 0 || !files.FolderExists(Text1.text())) {
        Check3.SetChecked(false);
        return;
    }

    running_ = true;
    RunReport report;
    report.start_time = desktop.TimeOfDay();
    const std::string folder = WithTrailingSeparator(Text1.text());
    const std::int64_t last_index = List1.count() - 1;
    progress_ = convert::Progress{};
    progress_.entry_count = last_index + 1;
    RunOutputGuard guard(List1, files);
    // Held open for the whole run: every output goes into this folder, even if its path comes
    // to lead elsewhere meanwhile. Should it not open, each entry says why.
    files::Result<files::OutputFolder> output_folder = files.OpenFolder(folder);
    convert::ConvertServices converters{.files = files,
                                        .desktop = desktop,
                                        .kernels = services_.kernels,
                                        .progress = &progress_,
                                        .guard = &guard,
                                        .output_folder =
                                            output_folder ? &output_folder.value() : nullptr,
                                        .umask = services_.umask};

    for (std::int64_t i = 0; i <= last_index && !report.stopped; ++i) {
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
        const auto result = Option1.value()
                                ? convert::ConvertLfToCrLf(parts->path, output_path, converters)
                                : convert::ConvertCrLfToLf(parts->path, output_path, converters);
        if (!result) {
            report.failures.push_back({parts->name, parts->path, result.error()});
            continue;
        }
        if (result.value().completion == convert::Completion::kStopped) {
            report.stopped = true;
            report.stopped_name = parts->name;
            break;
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
