// A helper program run on Windows: found on PATH, fed while it is read, its exit status passed
// on. Runs find.exe and cmd.exe, which every Windows (and Wine) has.

#include "files/run_process.h"
#include "files/system_calls.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvel::files {
namespace {

// More than a pipe holds each way: feeding and reading must go on side by side.
TEST(WindowsRunProcessTest, AChildIsFedWhileItsAnswerIsRead) {
    WindowsSystemCalls calls;
    std::string input;
    for (int i = 0; i < 20000; ++i) {
        input += "line a " + std::to_string(i) + "\n";
    }
    const std::optional<ProcessOutput> found = RunProcess(calls, {"find", "a"}, input);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(0, found->status);
    std::size_t lines = 0;
    for (const char c : found->out) {
        lines += c == '\n' ? 1 : 0;
    }
    EXPECT_EQ(20000U, lines);
}

TEST(WindowsRunProcessTest, TheExitStatusComesThroughAndAMissingProgramIsNothing) {
    WindowsSystemCalls calls;
    const std::optional<ProcessOutput> ended = RunProcess(calls, {"cmd", "/c", "exit", "3"});
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(3, ended->status);
    EXPECT_FALSE(RunProcess(calls, {"no-such-program-here"}).has_value());
}

} // namespace
} // namespace tarvel::files
