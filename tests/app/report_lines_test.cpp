/*
 * Checks the one line StoppedLine gives for a run ended by a signal. Two helpers build the report,
 * and each table row adds the number of entries, the signal and what became of the file at hand,
 * next to the exact text expected.
 */
#include "app/report_lines.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace tarvel::app {
namespace {

// The failures are identical, as the expected lines show nothing of them but their effect on the
// count. An empty stopped_name stands for a run stopped between files.
ui::RunReport Stopped(std::int64_t converted, int failures, std::string stopped_name) {
    ui::RunReport report;
    report.stopped = true;
    report.converted = converted;
    for (int i = 0; i < failures; ++i) {
        report.failures.push_back(
            {"f.txt", "/src/f.txt", files::Error{"open", "/src/f.txt", "gone"}});
    }
    report.stopped_name = std::move(stopped_name);
    return report;
}

// Takes the report by value and returns the changed copy, so that it can wrap Stopped() inside a
// table row.
ui::RunReport WithUnchanged(ui::RunReport report, std::int64_t unchanged) {
    report.unchanged = unchanged;
    return report;
}

// The line accounts for every entry: converted and failed ones are counted elsewhere, the one
// stopped midway is named, the rest were not started; an older copy is mentioned only when one
// stands there.
TEST(StoppedLineTest, NamesTheFileStoppedInAndCountsTheFilesNotStarted) {
    const std::string midway = "tarvel: big.txt: stopped by SIGINT; its copy was not written";
    const std::string kept = ", and the older copy in the output folder is left as it was";
    struct Case {
        const char* what;
        ui::RunReport report;
        std::int64_t entries;
        int signal;
        StoppedFile stopped_file;
        std::string line;
    };
    // The files not started are the entries less the converted, failed and unchanged ones, and
    // less one more if a file was stopped midway. "One file after it" is 3 - 1 - 0 - 1 = 1,
    // "between two files" is 5 - 1 - 1 = 3, and "after unchanged files" is 4 - 1 - 2 = 1. At zero
    // the count is left out, and with no name to give the line says "after the last file" instead.
    const Case cases[] = {
        {"in the last file", Stopped(1, 1, "big.txt"), 3, SIGINT, StoppedFile::kNoCopy, midway},
        {"in the last file, over an older copy", Stopped(1, 1, "big.txt"), 3, SIGINT,
         StoppedFile::kOlderCopy, midway + kept},
        {"one file after it", Stopped(1, 0, "big.txt"), 3, SIGINT, StoppedFile::kNoCopy,
         midway + "; 1 more file was not started"},
        {"several after it, over an older copy", Stopped(0, 0, "big.txt"), 4, SIGINT,
         StoppedFile::kOlderCopy, midway + kept + "; 3 more files were not started"},
        {"between two files", Stopped(1, 1, ""), 5, SIGTERM, StoppedFile::kNoCopy,
         "tarvel: stopped by SIGTERM; 3 files were not started"},
        {"before the first", Stopped(0, 0, ""), 1, SIGHUP, StoppedFile::kNoCopy,
         "tarvel: stopped by SIGHUP; 1 file was not started"},
        {"after the last", Stopped(2, 0, ""), 2, SIGTERM, StoppedFile::kNoCopy,
         "tarvel: stopped by SIGTERM after the last file"},
        {"in place, one file after it", Stopped(1, 0, "big.txt"), 3, SIGINT,
         StoppedFile::kLeftAsItWas,
         "tarvel: big.txt: stopped by SIGINT; it is left as it was; 1 more file was not started"},
        {"in place, after unchanged files", WithUnchanged(Stopped(1, 0, ""), 2), 4, SIGTERM,
         StoppedFile::kLeftAsItWas, "tarvel: stopped by SIGTERM; 1 file was not started"},
        {"a name that needs quotes", Stopped(0, 0, "a\nb"), 1, SIGINT, StoppedFile::kNoCopy,
         "tarvel: 'a'$'\\n''b': stopped by SIGINT; its copy was not written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.line, StoppedLine(c.report, c.entries, c.signal, c.stopped_file));
    }
}

} // namespace
} // namespace tarvel::app
