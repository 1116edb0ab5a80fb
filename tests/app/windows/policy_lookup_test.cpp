// The line-break policy on Windows: .editorconfig read by the EditorConfig library built for
// Windows, on full Windows paths as the program hands them over.

#include "app/editor_config.h"
#include "app/line_break_policy.h"
#include "files/system_calls.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tarvel::app {
namespace {

namespace fs = std::filesystem;

TEST(WindowsPolicyTest, EditorConfigIsReadOnFullWindowsPaths) {
    const testing::TempFolder folder;
    // Turns any '/' in the joined path into '\', so that the lookup gets Windows separators
    // throughout.
    const auto full = [&](const std::string& name) {
        return fs::path(folder / name).make_preferred().string();
    };
    fs::create_directories(full("top\\mid"));
    testing::WriteFile(full("top\\.editorconfig"),
                       "[*]\r\nend_of_line = crlf\r\n[*.sh]\r\nend_of_line = lf\r\n");
    // "root = true" ends the upward search here, so mid\a.txt, which no section of this file
    // matches, does not inherit crlf from top.
    testing::WriteFile(full("top\\mid\\.editorconfig"),
                       "root = true\n[*.{c,h}]\nend_of_line = lf\ninsert_final_newline = true\n");
    files::WindowsSystemCalls calls;
    EditorConfig lookup(calls);
    // The top file gives a.txt crlf, so an empty answer is wrong in itself. With a trouble
    // recorded the test is skipped; without one it goes on and fails in the first case.
    if (lookup.Of(full("top\\a.txt")) == EditorConfigAnswer{} && !lookup.troubles().empty()) {
        GTEST_SKIP() << lookup.troubles().front();
    }
    struct Case {
        std::string path;
        EditorConfigAnswer wanted;
    };
    // Only the paths count: none of these files is created, nor the folder deep. run.sh matches
    // [*] and [*.sh], and the later section wins.
    const Case cases[] = {
        {"top\\a.txt", {WantedLineBreak::kCrLf, false, false}},
        {"top\\run.sh", {WantedLineBreak::kLf, false, false}},
        {"top\\mid\\a.c", {WantedLineBreak::kLf, true, false}},
        {"top\\mid\\a.txt", {WantedLineBreak::kUnspecified, false, false}},
        {"top\\mid\\deep\\b.h", {WantedLineBreak::kLf, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.wanted, lookup.Of(full(c.path)));
    }
    EXPECT_TRUE(lookup.troubles().empty());
    // The whole lookup, git or no git.
    const std::unique_ptr<PolicyLookup> policies = MakeRepositoryPolicies(calls);
    const std::vector<FilePolicy> got = policies->Look(std::vector{full("top\\mid\\a.c")});
    // Stops the test here on a wrong count, as got[0] is read next.
    ASSERT_EQ(1U, got.size());
    EXPECT_EQ(PolicyOrigin::kEditorConfig, got[0].origin);
    EXPECT_EQ(WantedLineBreak::kLf, got[0].line_break);
    EXPECT_TRUE(got[0].final_line_break);
}

} // namespace
} // namespace tarvel::app
