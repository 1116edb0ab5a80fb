/*
 * Builds each message as a returned string and writes nothing itself. A name that opens a line is
 * quoted with kLeadingName because a colon follows it, while a path inside a sentence is quoted
 * with kAlways, for errors through ErrorText. StoppedLine works out from the run's report how many
 * entries were never reached.
 */
#include "app/report_lines.h"

#include "app/quoted_name.h"
#include "app/stop_signals.h"

namespace tarvel::app {
namespace {

// "1 file was not started", "2 more files were not started" ("not converted")
std::string NotStarted(std::int64_t count, const char* more, bool side_by_side) {
    // more follows the number directly, so it brings its own leading space: 2 with " more" gives
    // "2 more files were", 1 with "" gives "1 file was".
    return std::to_string(count) + more + (count == 1 ? " file was" : " files were") +
           (side_by_side ? " not converted" : " not started");
}

} // namespace

std::string ErrorText(const files::Error& error) {
    return error.Message(
        [](std::string_view path) { return QuotedName(path, NameQuoting::kAlways); });
}

std::string FailureLine(const std::string& name, const files::Error& error,
                        const std::string& input_path) {
    // The error's path is a different one, such as the output being created, so both are shown:
    // name in front, the path within the message. An empty input_path must not count as a match.
    if (error.path != name && (input_path.empty() || error.path != input_path)) {
        return "tarvel: " + QuotedName(name, NameQuoting::kLeadingName) + ": " + ErrorText(error);
    }
    // The path moves to the front of the line. It is cleared in a copy, since error is const, so
    // that the message does not name it again.
    files::Error named_once = error;
    named_once.path.clear();
    return "tarvel: " + QuotedName(error.path, NameQuoting::kLeadingName) + ": " +
           ErrorText(named_once);
}

std::string BinaryLine(const std::string& name) {
    return "tarvel: " + QuotedName(name, NameQuoting::kLeadingName) + ": " + ui::kLooksBinary;
}

std::string SkippedLine(const ui::SkippedEntry& skipped) {
    return "tarvel: " + QuotedName(skipped.name, NameQuoting::kLeadingName) + ": " +
           skipped.Reason(QuotedName(skipped.same_file_as, NameQuoting::kAlways));
}

std::string StoppedLine(const ui::RunReport& report, std::int64_t entry_count, int signal,
                        StoppedFile stopped_file, bool side_by_side) {
    const std::string stopped_by = "stopped by " + SignalName(signal);
    const bool midway = !report.stopped_name.empty();
    // The file stopped in is in none of the report's tallies, so it adds one. With 5 entries, 1
    // converted, 1 failed and one stopped midway, done is 3 and 2 were not started.
    const std::int64_t done = report.converted + report.unchanged +
                              static_cast<std::int64_t>(report.failures.size()) +
                              static_cast<std::int64_t>(report.skipped.size()) + (midway ? 1 : 0);
    const std::int64_t not_started = entry_count - done;
    if (!midway) {
        return "tarvel: " + stopped_by +
               (not_started > 0 ? "; " + NotStarted(not_started, "", side_by_side)
                                : " after the last file");
    }
    std::string line =
        "tarvel: " + QuotedName(report.stopped_name, NameQuoting::kLeadingName) + ": " + stopped_by;
    switch (stopped_file) {
    case StoppedFile::kNoCopy:
        line += "; its copy was not written";
        break;
    case StoppedFile::kOlderCopy:
        line += "; its copy was not written, and the older copy in the output folder is left as "
                "it was";
        break;
    case StoppedFile::kLeftAsItWas:
        line += "; it is left as it was";
        break;
    }
    // When the stopped file was the last entry the line ends without a count.
    if (not_started > 0) {
        line += "; " + NotStarted(not_started, " more", side_by_side);
    }
    return line;
}

} // namespace tarvel::app
