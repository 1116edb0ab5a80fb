#include "ui/entry_outcome.h"

#include "ui/input_entry.h"

#include <utility>

namespace tarvel::ui {
namespace {

// Only the entries that get a line are taken apart: most are converted, and only counted.
InputEntryParts PartsOf(const std::string& entry) {
    return SplitInputEntry(entry).value_or(InputEntryParts{entry, entry});
}

} // namespace

EntryOutcome OutcomeOf(const files::Result<convert::Outcome>& result) {
    if (!result) {
        return EntryOutcome::kFailed;
    }
    const convert::Outcome& outcome = result.value();
    if (outcome.completion == convert::Completion::kStopped) {
        return EntryOutcome::kStopped;
    }
    if (outcome.copied_unchanged) {
        return EntryOutcome::kBinaryCopied;
    }
    if (outcome.unchanged) {
        return EntryOutcome::kUnchanged;
    }
    return outcome.looks_binary ? EntryOutcome::kBinaryConverted : EntryOutcome::kConverted;
}

files::Error NotAnInputEntry(const std::string& entry) {
    return files::Error{"convert", entry, "not an input entry"};
}

bool AddToReport(RunReport& report, const std::string& entry, EntryOutcome outcome,
                 files::Error error) {
    switch (outcome) {
    case EntryOutcome::kConverted:
        ++report.converted;
        return false;
    case EntryOutcome::kUnchanged:
        ++report.unchanged;
        return false;
    case EntryOutcome::kBinaryConverted: {
        ++report.converted;
        InputEntryParts parts = PartsOf(entry);
        report.looks_binary.push_back({std::move(parts.name), std::move(parts.path)});
        return false;
    }
    case EntryOutcome::kBinaryCopied: {
        InputEntryParts parts = PartsOf(entry);
        report.skipped.push_back({.name = std::move(parts.name),
                                  .input_path = std::move(parts.path),
                                  .reason = kCopiedUnchanged,
                                  .while_walking = true});
        return false;
    }
    case EntryOutcome::kStopped:
        report.stopped = true;
        if (report.stopped_name.empty()) {
            report.stopped_name = PartsOf(entry).name;
        }
        return true;
    case EntryOutcome::kFailed: {
        InputEntryParts parts = PartsOf(entry);
        report.failures.push_back({std::move(parts.name), std::move(parts.path), std::move(error)});
        return false;
    }
    }
    return false;
}

bool AddToReport(RunReport& report, const std::string& entry,
                 const files::Result<convert::Outcome>& result) {
    return AddToReport(report, entry, OutcomeOf(result), result ? files::Error{} : result.error());
}

} // namespace tarvel::ui
