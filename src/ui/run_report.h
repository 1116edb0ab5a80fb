#pragma once
// What a run did, for the closing message and for batch mode: the start and end times, how many
// entries were converted, each entry that failed with the reason, and each converted entry whose
// input looks binary.

#include "files/result.h"
#include "platform/desktop.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarvel::ui {

struct EntryFailure {
    std::string name; // the entry's file name
    std::string input_path;
    files::Error error;

    // "a.txt: cannot open '/src/a.txt': No such file or directory"
    [[nodiscard]] std::string Line() const { return name + ": " + error.Message(); }
};

inline constexpr const char* kLooksBinary = "looks binary (contains NUL bytes); converted anyway";

inline constexpr const char* kCopiedUnchanged =
    "looks binary; copied unchanged (--force converts it)";

inline constexpr const char* kLeftAsBinary = "looks binary; left as it was (--force converts it)";

// A converted entry whose input holds a NUL byte: its copy may be damaged where CR and LF bytes
// were data rather than line breaks.
struct BinaryEntry {
    std::string name; // the entry's file name
    std::string input_path;

    // "a.bin: looks binary (contains NUL bytes); converted anyway"
    [[nodiscard]] std::string Line() const { return name + ": " + kLooksBinary; }
};

// An entry left alone on purpose, and why: in place, the same file as an earlier entry, or a
// file that looks binary.
struct SkippedEntry {
    std::string name; // the entry's file name
    std::string input_path;
    std::string reason;
    // The path of the earlier entry that reached the same file, when that is the reason.
    std::string same_file_as = {};
    // Passed over while a folder tree was walked (a link, a version-control folder, ...):
    // counted always, named on standard error only when asked.
    bool while_walking = false;

    // "a.png: looks binary; left as it was (--force converts it)"
    [[nodiscard]] std::string Line() const { return name + ": " + Reason(same_file_as); }
    // The reason, with the earlier entry's name as given (quoted, for a terminal).
    [[nodiscard]] std::string Reason(const std::string& earlier_name) const {
        return same_file_as.empty() ? reason
                                    : "the same file as " + earlier_name + "; converted once";
    }
};

struct RunReport {
    std::string start_time;
    std::string end_time;
    std::int64_t converted = 0; // the binary-looking entries included
    // In place only: files that had nothing to change and were left untouched.
    std::int64_t unchanged = 0;
    std::vector<EntryFailure> failures;
    bool stopped = false; // the user closed the window, or a signal came, during the run
    // The file name of the entry whose conversion was stopped midway (its output was not
    // written); empty when the run stopped between two entries.
    std::string stopped_name;
    std::vector<BinaryEntry> looks_binary;
    std::vector<SkippedEntry> skipped;
};

// "2 converted, 1 failed", with ", 1 looks binary" when any input looks binary; in place
// "2 converted, 1 unchanged, 1 failed" when a file had nothing to change, and ", 1 skipped"
// when an entry was left alone.
[[nodiscard]] std::string CountLine(const RunReport& report);

// The first paragraph: "Done!  Duration:  " start " - " end, then the count line.
[[nodiscard]] std::string CompletionSummary(const RunReport& report);

// The closing message box: the summary as its text; as its details, every failed entry with the
// reason and, after a blank line, every binary-looking one, each list under its heading. Entries
// are grouped by folder, which is named once ("In /src/:"), so that each entry's line is short:
// "a.txt: cannot open: No such file or directory"; an entry of a folder tree ("src/sub/f.txt")
// stands under its own subfolder. A warning icon when an entry failed.
[[nodiscard]] platform::Message CompletionMessage(const RunReport& report);

} // namespace tarvel::ui
