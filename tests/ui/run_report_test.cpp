/*
 * Checks how the outcome of a run is put into words. Report builds a RunReport with numbered
 * entries, CompletionMessage turns it into a headline, a details text and a warning flag, and the
 * tests compare these with literal text. Paths go through Native on both sides, in the report and
 * in the expected text, so one set of strings serves either separator. Two tests fill the lists by
 * hand instead, to show how lines are grouped under folder headings.
 */
#include "ui/run_report.h"

#include "platform/path_separator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace tarvel::ui {
namespace {

// The paths below are spelt with '/'; on Windows the message names them with its own separator.
std::string Native(std::string text) {
    // Every '/' is replaced, whether or not it belongs to a path, so text with a '/' of another
    // meaning must stay outside the call.
    std::replace(text.begin(), text.end(), '/', platform::kPathSeparator);
    return text;
}

// Entries are numbered from 0, so Report(4, 2, 2) holds f0.txt, f1.txt, b0.bin and b1.bin, and the
// last of 1000 failures is f999.txt. The converted count is stored as given and is not tied to the
// entries.
RunReport Report(std::int64_t converted, int failures, int binary) {
    RunReport report;
    report.start_time = "14:02:07";
    report.end_time = "14:02:09";
    report.converted = converted;
    for (int i = 0; i < failures; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        // The error carries the same path as the entry, which is why the expected lines read
        // "f0.txt: cannot open: gone" without repeating it.
        report.failures.push_back(
            {name, Native("/src/" + name), files::Error{"open", Native("/src/" + name), "gone"}});
    }
    for (int i = 0; i < binary; ++i) {
        const std::string name = "b" + std::to_string(i) + ".bin";
        report.looks_binary.push_back({name, Native("/src/" + name)});
    }
    return report;
}

TEST(RunReportTest, TheMessageKeepsItsFirstLineCountsAndListsTheEntries) {
    struct Case {
        const char* what;
        RunReport report;
        std::string text;
        std::string details;
        bool warning;
    };
    // The last field shows that only failures make the message a warning: one binary file among
    // two converted leaves it false. The cases with one and with two entries also cover the
    // singular and plural wording.
    const Case cases[] = {
        {"all converted", Report(3, 0, 0),
         "Done!  Duration:  14:02:07 - 14:02:09\n3 converted, 0 failed", "", false},
        {"one failed", Report(0, 1, 0),
         "Done!  Duration:  14:02:07 - 14:02:09\n0 converted, 1 failed",
         "1 file was not converted:\nIn /src/:\n  f0.txt: cannot open: gone", true},
        {"one looks binary", Report(2, 0, 1),
         "Done!  Duration:  14:02:07 - 14:02:09\n2 converted, 0 failed, 1 looks binary",
         "1 file looks binary (contains NUL bytes); converted anyway:\nIn /src/:\n  b0.bin", false},
        {"both, several of each", Report(4, 2, 2),
         "Done!  Duration:  14:02:07 - 14:02:09\n4 converted, 2 failed, 2 look binary",
         "2 files were not converted:\nIn /src/:\n  f0.txt: cannot open: gone\n"
         "  f1.txt: cannot open: gone\n\n"
         "2 files look binary (contain NUL bytes); converted anyway:\nIn /src/:\n  b0.bin\n"
         "  b1.bin",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const platform::Message message = CompletionMessage(c.report);
        EXPECT_EQ(c.text, message.text);
        EXPECT_EQ(c.text, CompletionSummary(c.report));
        EXPECT_EQ(Native(c.details), message.details);
        EXPECT_EQ(c.warning, message.warning);
    }
}

// Each folder is named once, in the order the entries meet it; a failure whose path is not the
// entry's own (the output folder itself, say) keeps its path in its line.
TEST(RunReportTest, EntriesAreGroupedUnderTheirFolders) {
    RunReport report = Report(0, 0, 0);
    // b.txt failed on its output path, so it is grouped under /out/ and not under its input
    // folder. d.txt failed on /out/ itself, which does not end in its name, so its line keeps the
    // path and stands before the groups. c.txt joins a.txt under /src/ although b.txt lies between
    // them.
    report.failures = {
        {"a.txt", Native("/src/a.txt"), files::Error{"open", Native("/src/a.txt"), "gone"}},
        {"b.txt", Native("/src/b.txt"),
         files::Error{"create", Native("/out/b.txt"), "Read-only file system"}},
        {"c.txt", Native("/src/c.txt"),
         files::Error{"open", Native("/src/c.txt"), "Is a directory"}},
        {"d.txt", Native("/src/d.txt"), files::Error{"open", Native("/out/"), "Permission denied"}},
        {"e.txt", Native("/other/e.txt"),
         files::Error{"read", Native("/other/e.txt"), "Input/output error"}},
    };
    // "Input/output error" is added outside Native because its '/' is no separator and would be
    // changed on Windows.
    EXPECT_EQ(Native("5 files were not converted:\n"
                     "d.txt: cannot open '/out/': Permission denied\n"
                     "In /src/:\n  a.txt: cannot open: gone\n  c.txt: cannot open: Is a directory\n"
                     "In /out/:\n  b.txt: cannot create: Read-only file system\n"
                     "In /other/:\n  e.txt: cannot read: ") +
                  "Input/output error",
              CompletionMessage(report).details);
}

// An entry of a folder tree is named by its path under the tree's parent; its line stands under
// its own subfolder, each subfolder named once.
TEST(RunReportTest, EntriesOfAFolderTreeStandUnderTheirSubfolders) {
    RunReport report = Report(0, 0, 0);
    const std::string top = Native("/w/src/top.txt");
    const std::string deep = Native("/w/src/sub/deep.txt");
    const std::string image = Native("/w/src/sub/i.png");
    report.failures = {{Native("src/top.txt"), top, files::Error{"open", top, "gone"}},
                       {Native("src/sub/deep.txt"), deep, files::Error{"open", deep, "gone"}}};
    // Failures and skipped files are separate sections, each with its own folder headings, so
    // /w/src/sub/ is named once in both.
    report.skipped = {{.name = Native("src/sub/i.png"),
                       .input_path = image,
                       .reason = "looks binary; copied unchanged",
                       .while_walking = true}};
    EXPECT_EQ(Native("2 files were not converted:\n"
                     "In /w/src/:\n  top.txt: cannot open: gone\n"
                     "In /w/src/sub/:\n  deep.txt: cannot open: gone\n\n"
                     "1 file was skipped:\n"
                     "In /w/src/sub/:\n  i.png: looks binary; copied unchanged"),
              CompletionMessage(report).details);
}

// The box scrolls, so nothing is cut: every entry is listed, however many.
TEST(RunReportTest, LongListsAreListedWhole) {
    const platform::Message many = CompletionMessage(Report(40, 1000, 40));
    EXPECT_EQ("Done!  Duration:  14:02:07 - 14:02:09\n40 converted, 1000 failed, 40 look binary",
              many.text);
    EXPECT_TRUE(many.details.starts_with(Native("1000 files were not converted:\nIn /src/:\n")));
    // The last failure is followed directly by the blank line and the next section, so no "and
    // more" line stands between them.
    EXPECT_NE(std::string::npos, many.details.find("\n  f999.txt: cannot open: gone\n\n40 files"));
    EXPECT_TRUE(many.details.ends_with("\n  b39.bin")) << many.details;
    // Lines in order: heading, folder, 1000 failures, blank line, heading, folder, 40 binary
    // files, 1044 in all with 1043 line breaks between them; the 1 added to the count stands for
    // the last line, which ends without a break.
    EXPECT_EQ(1 + 1 + 1000 + 1 + 1 + 1 + 40,
              std::count(many.details.begin(), many.details.end(), '\n') + 1);
}

TEST(RunReportTest, BatchModeLinesNameTheEntry) {
    // Line() gives the name without its folder, as no heading stands above it here. The
    // parentheses keep the preprocessor from splitting the macro argument at the comma inside the
    // braces.
    EXPECT_EQ("a.bin: looks binary (contains NUL bytes); converted anyway",
              (BinaryEntry{"a.bin", Native("/src/a.bin")}.Line()));
}

} // namespace
} // namespace tarvel::ui
