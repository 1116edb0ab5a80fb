#pragma once
// What a run did, for the closing message and for batch mode: the start and end times, how many
// entries were converted, and each entry that failed with the reason.

#include "platform/result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarvel::ui {

struct EntryFailure {
    std::string name; // the entry's file name
    std::string input_path;
    platform::Error error;

    // "a.txt: cannot open '/src/a.txt': No such file or directory"
    [[nodiscard]] std::string Line() const { return name + ": " + error.Message(); }
};

struct RunReport {
    std::string start_time;
    std::string end_time;
    std::int64_t converted = 0;
    std::vector<EntryFailure> failures;
    bool stopped = false; // the user closed the window during the run
};

// The most failed entries the closing message lists one by one.
inline constexpr std::size_t kMessageFailureLines = 30;

// "Done!  Duration:  " start " - " end, then the failed entries, one per line (at most
// kMessageFailureLines of them, then how many more).
[[nodiscard]] std::string CompletionMessage(const RunReport& report);

} // namespace tarvel::ui
