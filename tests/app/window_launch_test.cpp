#include "app/window_launch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace tarvel::app {
namespace {

// The window program is found beside this one or not at all: a program that cannot tell where
// it lies must not run a "tarvel-window" of the working folder.
TEST(WindowLaunchTest, TheWindowProgramIsLookedForBesideThisProgramOnly) {
    struct Case {
        const char* what;
        files::Result<std::string> own_program;
        std::string window_program; // empty: none
        std::string error;
    };
    const Case cases[] = {
        {"installed", std::string("/usr/bin/tarvel"), "/usr/bin/tarvel-window", ""},
        {"a folder with a space", std::string("/opt/my tools/tarvel"),
         "/opt/my tools/tarvel-window", ""},
        {"replaced while running", std::string("/usr/bin/tarvel (deleted)"),
         "/usr/bin/tarvel-window", ""},
        {"no /proc", files::SystemError("read", "/proc/self/exe", ENOENT), "",
         "cannot read '/proc/self/exe': No such file or directory"},
        {"no folder in the answer", std::string("tarvel"), "",
         "cannot read '/proc/self/exe': 'tarvel' names no folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const files::Result<std::string> program = WindowProgramBeside(c.own_program);
        if (c.window_program.empty()) {
            ASSERT_FALSE(program.ok()) << program.value();
            EXPECT_EQ(c.error, program.error().Message());
            continue;
        }
        ASSERT_TRUE(program.ok()) << program.error().Message();
        EXPECT_EQ(c.window_program, program.value());
    }
}

} // namespace
} // namespace tarvel::app
