#include "ui/run_report.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvel::ui {
namespace {

RunReport ReportWithFailures(int failures) {
    RunReport report{"14:02:07", "14:02:09", 0, {}, false};
    for (int i = 0; i < failures; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        report.failures.push_back(
            {name, "/src/" + name, platform::Error{"open", "/src/" + name, "gone"}});
    }
    return report;
}

TEST(RunReportTest, TheMessageKeepsItsFirstLineAndListsTheFailures) {
    EXPECT_EQ("Done!  Duration:  14:02:07 - 14:02:09", CompletionMessage(ReportWithFailures(0)));
    EXPECT_EQ("Done!  Duration:  14:02:07 - 14:02:09\n\n1 file was not converted:\n"
              "f0.txt: cannot open '/src/f0.txt': gone",
              CompletionMessage(ReportWithFailures(1)));
    const std::string many = CompletionMessage(ReportWithFailures(1000));
    EXPECT_TRUE(many.starts_with("Done!  Duration:  14:02:07 - 14:02:09\n\n"
                                 "1000 files were not converted:\nf0.txt: "));
    EXPECT_NE(std::string::npos, many.find("f29.txt"));
    EXPECT_EQ(std::string::npos, many.find("f30.txt"));
    EXPECT_TRUE(many.ends_with("\n... and 970 more")) << many;
}

} // namespace
} // namespace tarvel::ui
