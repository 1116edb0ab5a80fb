#include "app/in_place_run.h"

#include "convert/progress.h"
#include "files/file_access.h"
#include "files/replacement.h"
#include "platform/desktop.h"
#include "ui/entry_outcome.h"
#include "ui/input_entry.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace tarvel::app {
namespace {

// A group of finished copies is made durable with one sync and then replaces its files. Larger
// groups save syncs; the bytes bound how long one sync may take, and each copy waiting holds
// three descriptors (its file, itself and its folder).
constexpr std::size_t kGroupFilesAtMost = 64;
constexpr std::int64_t kGroupBytesAtMost = std::int64_t{64} << 20;
constexpr std::size_t kDescriptorsPerCopy = 3;
// Standard streams, the file being converted and its folder, and room for the rest.
constexpr std::size_t kDescriptorsKept = 32;

// As many copies as the descriptor limit lets wait beside the file being converted.
std::size_t GroupFiles() {
#ifndef _WIN32
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const auto spare = static_cast<std::size_t>(limit.rlim_cur);
        return std::clamp<std::size_t>(
            spare > kDescriptorsKept ? (spare - kDescriptorsKept) / kDescriptorsPerCopy : 1, 1,
            kGroupFilesAtMost);
    }
#endif
    return kGroupFilesAtMost;
}

files::Result<convert::Outcome> ConvertInPlace(InPlaceDirection direction, const std::string& path,
                                               convert::ConvertServices& services) {
    switch (direction) {
    case InPlaceDirection::kUnix2Dos:
        return convert::ConvertLfToCrLfInPlace(path, services);
    case InPlaceDirection::kDos2Unix:
        return convert::ConvertCrLfToLfInPlace(path, services);
    }
    return files::Error{"convert", path, "no direction"};
}

// The run's state: the report, the files already taken (by identity) and the group of copies
// waiting to replace their files.
class InPlaceRun {
public:
    InPlaceRun(const InPlaceConversion& conversion, convert::ConvertServices& services)
        : convert_(conversion), services_(services), group_files_(GroupFiles()) {
        services_.replacements = &group_;
    }
    InPlaceRun(const InPlaceRun&) = delete;
    InPlaceRun& operator=(const InPlaceRun&) = delete;
    ~InPlaceRun() { services_.replacements = nullptr; }

    // Converts the entries of list one after the other, until a quit is asked for at a
    // hand-over or the run is stopped in an entry.
    void ConvertEntries(const ui::ListBox& list);

    // Replaces the files of the group waiting.
    void FinishGroup();

    ui::RunReport& report() { return report_; }

private:
    // Converts one entry; false when the run was stopped in it.
    bool Convert(const ui::InputEntryParts& parts);
    // The path of an earlier entry that reached the same file, if any; else notes this one.
    std::optional<std::string> EarlierEntryOf(const ui::InputEntryParts& parts);
    // Adds what became of the entry to the report, or, for a copy that waits in the group, once
    // the group has replaced its files. True when the run was stopped in it.
    bool Note(const ui::InputEntryParts& parts, const files::Result<convert::Outcome>& result);

    struct Waiting {
        ui::InputEntryParts parts;
        ui::EntryOutcome outcome; // once its file is replaced
    };

    const InPlaceConversion& convert_;
    convert::ConvertServices& services_;
    std::size_t group_files_;
    ui::RunReport report_;
    std::map<files::FileIdentity, std::string> taken_;
    std::vector<files::Replacement> group_;
    std::vector<Waiting> waiting_; // the entries of group_, in the same order
    std::int64_t group_bytes_ = 0;
};

std::optional<std::string> InPlaceRun::EarlierEntryOf(const ui::InputEntryParts& parts) {
    // A name that cannot be looked up is converted as any other, and fails with the reason.
    const auto identity = services_.files.Identity(parts.path);
    if (!identity || !identity.value()) {
        return std::nullopt;
    }
    const auto [at, first] = taken_.try_emplace(*identity.value(), parts.path);
    if (first) {
        return std::nullopt;
    }
    return at->second;
}

void InPlaceRun::ConvertEntries(const ui::ListBox& list) {
    platform::Desktop& desktop = services_.desktop;
    convert::Progress* progress = services_.progress;
    const std::int64_t count = list.count();
    if (progress != nullptr) {
        progress->entry_count = count;
    }
    for (std::int64_t i = 0; i < count; ++i) {
        if (progress != nullptr) {
            progress->entry_number = i + 1;
        }
        desktop.ProcessPendingEvents();
        if (desktop.QuitRequested()) {
            report_.stopped = true;
            return;
        }
        const std::string& entry = list.item(i);
        const std::optional<ui::InputEntryParts> parts = ui::SplitInputEntry(entry);
        if (!parts) {
            ui::AddToReport(report_, entry, ui::EntryOutcome::kFailed, ui::NotAnInputEntry(entry));
            continue;
        }
        if (!Convert(*parts)) {
            return;
        }
    }
}

bool InPlaceRun::Convert(const ui::InputEntryParts& parts) {
    // Two names of one file (a link and its target, a/../a/f) convert it once: a second pass
    // would convert what the first wrote (dos2unix would take a lone CR's LF).
    if (std::optional<std::string> earlier = EarlierEntryOf(parts)) {
        FinishGroup();
        ui::AddSameFileToReport(report_, parts, std::move(*earlier));
        return true;
    }
    if (Note(parts, convert_(parts.path, services_))) {
        return false;
    }
    if (group_.size() >= group_files_ || group_bytes_ >= kGroupBytesAtMost) {
        FinishGroup();
    }
    return true;
}

bool InPlaceRun::Note(const ui::InputEntryParts& parts,
                      const files::Result<convert::Outcome>& result) {
    const ui::EntryOutcome outcome = ui::OutcomeOf(result);
    if (result && result.value().pending) {
        assert((outcome == ui::EntryOutcome::kConverted ||
                outcome == ui::EntryOutcome::kBinaryConverted) &&
               "a copy that waits is a converted one");
        waiting_.push_back({parts, outcome});
        group_bytes_ += group_.back().copy().file().position();
        return false;
    }
    // The lines of the report keep the order of the entries: the group waiting comes first.
    if (ui::GetsALine(outcome)) {
        FinishGroup();
    }
    return ui::AddToReport(report_, parts, outcome, result ? files::Error{} : result.error());
}

void InPlaceRun::FinishGroup() {
    const std::vector<files::Status> results =
        files::ReplaceAll(services_.files, group_, services_.sync);
    for (std::size_t i = 0; i < results.size(); ++i) {
        const Waiting& entry = waiting_[i];
        if (!results[i]) {
            ui::AddToReport(report_, entry.parts, ui::EntryOutcome::kFailed, results[i].error());
            continue;
        }
        // The file is its copy now: a later name of it leads there. The copy may have the
        // identity of a file replaced earlier, freed and reused: it is this entry's from now on.
        taken_.insert_or_assign(group_[i].copy().identity(), entry.parts.path);
        ui::AddToReport(report_, entry.parts, entry.outcome);
    }
    group_.clear();
    waiting_.clear();
    group_bytes_ = 0;
}

} // namespace

ui::RunReport RunInPlace(const ui::ListBox& list, InPlaceDirection direction,
                         convert::ConvertServices& services, ui::RunReport seed) {
    return RunInPlace(
        list,
        [direction](const std::string& path, convert::ConvertServices& with) {
            return ConvertInPlace(direction, path, with);
        },
        services, std::move(seed));
}

ui::RunReport RunInPlace(const ui::ListBox& list, const InPlaceConversion& conversion,
                         convert::ConvertServices& services, ui::RunReport seed) {
    platform::Desktop& desktop = services.desktop;
    InPlaceRun run(conversion, services);
    ui::RunReport& report = run.report();
    report = std::move(seed);
    report.start_time = desktop.TimeOfDay();
    run.ConvertEntries(list);
    if (!report.stopped) {
        desktop.ProcessPendingEvents();
        report.stopped = desktop.QuitRequested();
    }
    // Also when stopped: the copies that wait are complete, and the files converted before the
    // stop stay converted, as they would one by one. Only a group's sync stands between.
    run.FinishGroup();
    report.end_time = desktop.TimeOfDay();
    ui::RunReport finished = std::move(report);
    if (!finished.stopped) {
        desktop.MessageBox(ui::CompletionMessage(finished));
    }
    return finished;
}

} // namespace tarvel::app
