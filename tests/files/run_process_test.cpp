// A helper program run as a child: fed while it is read, its exit status passed on, and a child
// that stops reading early neither blocks nor ends this program by SIGPIPE.

#include "files/run_process.h"
#include "files/system_calls.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace tarvel::files {
namespace {

// Several mebibytes each way: more than the pipes hold, so feeding and reading go side by side.
TEST(RunProcessTest, WhatAChildIsGivenComesBackWhole) {
    PosixSystemCalls calls;
    std::string input;
    for (int i = 0; input.size() < 3 * 1024 * 1024; ++i) {
        input += "line " + std::to_string(i) + '\n';
    }
    const std::optional<ProcessOutput> copied = RunProcess(calls, {"cat"}, input);
    ASSERT_TRUE(copied.has_value());
    EXPECT_EQ(0, copied->status);
    EXPECT_TRUE(copied->out == input) << copied->out.size() << " bytes of " << input.size();
}

TEST(RunProcessTest, AChildThatReadsNothingLeavesThisProgramRunning) {
    PosixSystemCalls calls;
    // Whether or not this program ignores SIGPIPE.
    for (const auto disposition : {SIG_DFL, SIG_IGN}) {
        const auto previous = std::signal(SIGPIPE, disposition);
        const std::optional<ProcessOutput> ended =
            RunProcess(calls, {"sh", "-c", "exit 3"}, std::string(4 * 1024 * 1024, 'x'));
        std::signal(SIGPIPE, previous);
        ASSERT_TRUE(ended.has_value());
        EXPECT_EQ(3, ended->status);
        EXPECT_EQ("", ended->out);
    }
}

TEST(RunProcessTest, TheChildSeesTheSettingAndAMissingProgramIsNothing) {
    PosixSystemCalls calls;
    const std::optional<ProcessOutput> said = RunProcess(
        calls, {"sh", "-c", "printf %s \"$TARVEL_TEST_SETTING\""}, {}, {"TARVEL_TEST_SETTING=a b"});
    ASSERT_TRUE(said.has_value());
    EXPECT_EQ("a b", said->out);
    EXPECT_FALSE(RunProcess(calls, {"no-such-program-here"}).has_value());
}

} // namespace
} // namespace tarvel::files
