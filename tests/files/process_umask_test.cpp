#include "files/process_umask.h"
#include "support/faulty_system_calls.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <sys/stat.h>

namespace tarvel::files {
namespace {

using testing::Call;
using testing::FaultySystemCalls;

TEST(ProcessUmaskTest, TheStatusLineIsReadAsOctal) {
    struct Case {
        std::string status;
        std::optional<mode_t> mask;
    };
    const Case cases[] = {
        {"Name:\ttarvel\nUmask:\t0022\nState:\tR (running)\n", 022},
        {"Name:\tx\nUmask:\t0027\n", 027},
        {"Umask:\t0000", 0},
        {"Umask:\t0777\n", 0777},
        {"Name:\tUmask:\t0022\nState:\tR\n", std::nullopt}, // not at the start of a line
        {"Name:\tx\nState:\tR\n", std::nullopt},            // a kernel without the line
        {"Umask:\t\n", std::nullopt},
        {"Umask:\t0089\n", std::nullopt},
        {"Umask:\t01000\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.status));
        EXPECT_EQ(c.mask, UmaskFromProcStatus(c.status));
    }
}

// The process's mask, read with /proc and without it, is the one in force, and stays in force.
TEST(ProcessUmaskTest, AnswersTheMaskInForceAndLeavesItSo) {
    const mode_t before = ::umask(027);
    for (bool proc_fails : {false, true}) {
        SCOPED_TRACE(proc_fails ? "without /proc" : "from /proc");
        FaultySystemCalls calls;
        if (proc_fails) {
            calls.AddFault({Call::kOpen, 1, ENOENT, "/proc/self/status"});
        }
        EXPECT_EQ(mode_t{027}, ProcessUmask(calls));
        EXPECT_EQ(1, calls.count(Call::kOpen));
        EXPECT_EQ(0, calls.open_descriptors());
        const mode_t now = ::umask(027);
        EXPECT_EQ(mode_t{027}, now);
    }
    ::umask(before);
}

} // namespace
} // namespace tarvel::files
