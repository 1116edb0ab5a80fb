#pragma once
// What became of one entry of a run, and how that is added to the run's report: the one place
// that turns a conversion's result into a count or a line of the closing message, for the run
// one after the other, the run side by side and the run in place alike. It converts nothing and
// opens no file.

#include "convert/mod_tarvel.h"
#include "files/result.h"
#include "ui/input_entry.h"
#include "ui/run_report.h"

#include <cstdint>
#include <string>

namespace tarvel::ui {

// A byte, so that a run side by side can keep one per entry until it reports them in list order.
enum class EntryOutcome : std::uint8_t {
    kConverted,
    kUnchanged,
    kBinaryConverted, // looks binary, converted anyway
    kBinaryCopied,    // looks binary, copied unchanged
    kBinaryLeft,      // in place: looks binary, left as it was
    kStopped,         // stopped midway: its output was not written
    kFailed,
};

[[nodiscard]] EntryOutcome OutcomeOf(const files::Result<convert::Outcome>& result);

// The failure of a list item that is no input entry.
[[nodiscard]] files::Error NotAnInputEntry(const std::string& entry);

// Adds what became of entry (the list item: its name and path; text that is no entry stands for
// both) to report: a count, or its line among the failures (with error, the reason), the
// skipped or the binary-looking entries. True when the run stops at this entry: then report is
// stopped, and the first stopped entry it meets names the stop.
bool AddToReport(RunReport& report, const std::string& entry, EntryOutcome outcome,
                 files::Error error = {});
// The same for a conversion's result.
bool AddToReport(RunReport& report, const std::string& entry,
                 const files::Result<convert::Outcome>& result);
// The same for an entry already taken apart.
bool AddToReport(RunReport& report, const InputEntryParts& entry, EntryOutcome outcome,
                 files::Error error = {});

// Whether AddToReport gives the outcome a line of the closing message, rather than only a count
// or the stop: a run that reports some entries late puts those lines in list order first.
[[nodiscard]] bool GetsALine(EntryOutcome outcome);

// In place: entry reached the same file as the earlier entry of earlier_path, which converted it
// once; it is skipped.
void AddSameFileToReport(RunReport& report, const InputEntryParts& entry, std::string earlier_path);

} // namespace tarvel::ui
