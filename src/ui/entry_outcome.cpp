/*
 * Boils a conversion's result down to one outcome, then books that outcome in a RunReport as a
 * count, a line or a stop. OutcomeOf makes the choice; the AddToReport overloads differ only in
 * how they come by the entry's name and path, and they meet in the single switch of Add. Nothing
 * here takes a lock, so calls that share a report must not overlap.
 */
#include "ui/entry_outcome.h"

#include "ui/input_entry.h"

#include <utility>

namespace tarvel::ui {
namespace {

// Text that is no entry stands for both its name and its path.
InputEntryParts PartsOf(const std::string& entry) {
    return SplitInputEntry(entry).value_or(InputEntryParts{entry, entry});
}

} // namespace

// The order of the tests decides, since several flags may be set at once. A result with both
// unchanged and looks_binary set becomes kUnchanged, which is only counted; with copied_unchanged
// set as well it becomes kBinaryCopied and gets a line. A stop outranks all the flags, and
// looks_binary is asked last, merely to tell the two converted outcomes apart.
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
    if (outcome.left_as_binary) {
        return EntryOutcome::kBinaryLeft;
    }
    if (outcome.unchanged) {
        return EntryOutcome::kUnchanged;
    }
    return outcome.looks_binary ? EntryOutcome::kBinaryConverted : EntryOutcome::kConverted;
}

files::Error NotAnInputEntry(const std::string& entry) {
    return files::Error{"convert", entry, "not an input entry"};
}

namespace {

// parts_of() gives the entry's name and path. Only the entries that get a line are taken apart:
// most are converted, and only counted.
template <typename PartsOfEntry>
bool Add(RunReport& report, const PartsOfEntry& parts_of, EntryOutcome outcome,
         files::Error error) {
    switch (outcome) {
    case EntryOutcome::kConverted:
        ++report.converted;
        return false;
    case EntryOutcome::kUnchanged:
        ++report.unchanged;
        return false;
    // Booked twice on purpose: converted goes up by one and the entry is also listed, so
    // looks_binary names a part of the converted entries, not a group beside them.
    case EntryOutcome::kBinaryConverted: {
        ++report.converted;
        InputEntryParts parts = parts_of();
        report.looks_binary.push_back({std::move(parts.name), std::move(parts.path)});
        return false;
    }
    case EntryOutcome::kBinaryCopied: {
        InputEntryParts parts = parts_of();
        report.skipped.push_back({.name = std::move(parts.name),
                                  .input_path = std::move(parts.path),
                                  .reason = kCopiedUnchanged,
                                  .while_walking = true});
        return false;
    }
    case EntryOutcome::kBinaryLeft: {
        InputEntryParts parts = parts_of();
        report.skipped.push_back({.name = std::move(parts.name),
                                  .input_path = std::move(parts.path),
                                  .reason = kLeftAsBinary});
        return false;
    }
    case EntryOutcome::kStopped:
        report.stopped = true;
        // Further stopped entries may follow when workers ran side by side; the test keeps the
        // name given first.
        if (report.stopped_name.empty()) {
            report.stopped_name = parts_of().name;
        }
        return true;
    case EntryOutcome::kFailed: {
        InputEntryParts parts = parts_of();
        report.failures.push_back({std::move(parts.name), std::move(parts.path), std::move(error)});
        return false;
    }
    }
    return false;
}

} // namespace

bool AddToReport(RunReport& report, const std::string& entry, EntryOutcome outcome,
                 files::Error error) {
    const auto parts_of = [&entry] { return PartsOf(entry); };
    return Add(report, parts_of, outcome, std::move(error));
}

bool AddToReport(RunReport& report, const std::string& entry,
                 const files::Result<convert::Outcome>& result) {
    // error() is read only when there is no value; otherwise an empty error goes along, which Add
    // uses for kFailed alone.
    return AddToReport(report, entry, OutcomeOf(result), result ? files::Error{} : result.error());
}

bool AddToReport(RunReport& report, const InputEntryParts& entry, EntryOutcome outcome,
                 files::Error error) {
    // Returns a copy, so that Add can move the strings out of it while the caller's entry stays
    // whole.
    const auto parts_of = [&entry] { return entry; };
    return Add(report, parts_of, outcome, std::move(error));
}

// Must agree with the switch in Add: an outcome that appends to looks_binary, skipped or failures
// there answers true here. kBinaryConverted does so although it is counted too.
bool GetsALine(EntryOutcome outcome) {
    switch (outcome) {
    case EntryOutcome::kConverted:
    case EntryOutcome::kUnchanged:
    case EntryOutcome::kStopped:
        return false;
    case EntryOutcome::kBinaryConverted:
    case EntryOutcome::kBinaryCopied:
    case EntryOutcome::kBinaryLeft:
    case EntryOutcome::kFailed:
        return true;
    }
    return false;
}

void AddSameFileToReport(RunReport& report, const InputEntryParts& entry,
                         std::string earlier_path) {
    report.skipped.push_back({.name = entry.name,
                              .input_path = entry.path,
                              .reason = {},
                              .same_file_as = std::move(earlier_path)});
}

} // namespace tarvel::ui
