#include "ui/run_report.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvel::ui {
namespace {

RunReport Report(std::int64_t converted, int failures, int binary) {
    RunReport report;
    report.start_time = "14:02:07";
    report.end_time = "14:02:09";
    report.converted = converted;
    for (int i = 0; i < failures; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        report.failures.push_back(
            {name, "/src/" + name, files::Error{"open", "/src/" + name, "gone"}});
    }
    for (int i = 0; i < binary; ++i) {
        const std::string name = "b" + std::to_string(i) + ".bin";
        report.looks_binary.push_back({name, "/src/" + name});
    }
    return report;
}

TEST(RunReportTest, TheMessageKeepsItsFirstLineCountsAndListsTheEntries) {
    struct Case {
        const char* what;
        RunReport report;
        std::string message;
    };
    const Case cases[] = {
        {"all converted", Report(3, 0, 0),
         "Done!  Duration:  14:02:07 - 14:02:09\n3 converted, 0 failed"},
        {"one failed", Report(0, 1, 0),
         "Done!  Duration:  14:02:07 - 14:02:09\n0 converted, 1 failed\n\n"
         "1 file was not converted:\nf0.txt: cannot open '/src/f0.txt': gone"},
        {"one looks binary", Report(2, 0, 1),
         "Done!  Duration:  14:02:07 - 14:02:09\n2 converted, 0 failed, 1 looks binary\n\n"
         "1 file looks binary (contains NUL bytes); converted anyway:\nb0.bin"},
        {"both, several of each", Report(4, 2, 2),
         "Done!  Duration:  14:02:07 - 14:02:09\n4 converted, 2 failed, 2 look binary\n\n"
         "2 files were not converted:\nf0.txt: cannot open '/src/f0.txt': gone\n"
         "f1.txt: cannot open '/src/f1.txt': gone\n\n"
         "2 files look binary (contain NUL bytes); converted anyway:\nb0.bin\nb1.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.message, CompletionMessage(c.report));
        EXPECT_EQ(c.message.substr(0, c.message.find("\n\n")), CompletionSummary(c.report));
    }
}

TEST(RunReportTest, LongListsAreCutWithACountOfTheRest) {
    const std::string many = CompletionMessage(Report(40, 1000, 40));
    EXPECT_TRUE(many.starts_with("Done!  Duration:  14:02:07 - 14:02:09\n"
                                 "40 converted, 1000 failed, 40 look binary\n\n"
                                 "1000 files were not converted:\nf0.txt: "));
    EXPECT_NE(std::string::npos, many.find("f29.txt"));
    EXPECT_EQ(std::string::npos, many.find("f30.txt"));
    EXPECT_NE(std::string::npos, many.find("\n... and 970 more\n\n40 files look binary"));
    EXPECT_NE(std::string::npos, many.find("\nb29.bin\n"));
    EXPECT_EQ(std::string::npos, many.find("b30.bin"));
    EXPECT_TRUE(many.ends_with("\n... and 10 more")) << many;
}

TEST(RunReportTest, BatchModeLinesNameTheEntry) {
    EXPECT_EQ("a.bin: looks binary (contains NUL bytes); converted anyway",
              (BinaryEntry{"a.bin", "/src/a.bin"}.Line()));
}

} // namespace
} // namespace tarvel::ui
