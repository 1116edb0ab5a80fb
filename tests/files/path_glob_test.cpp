// The globs of --include and --exclude, checked against git's own reading of the same line in a
// .gitignore (git check-ignore), over a tree of files and folders.

#include "files/path_glob.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tarvel::files {
namespace {

int Quietly(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

TEST(PathGlobTest, EachPatternMatchesWhatGitIgnoresForIt) {
    if (Quietly("git --version") != 0) {
        GTEST_SKIP() << "git is not installed";
    }
    testing::TempFolder folder;
    const std::string repo = folder / "repo";
    ASSERT_EQ(0, Quietly("git init -q '" + repo + "'"));
    // The files of the tree; their folders are made with them.
    std::vector<std::string> files = {
        "top.txt",      "a.md",           "sub/top.txt",   "sub/b.txt",         "docs/x.md",
        "docs/in/y.md", "src/docs/z.md",  "build/out.o",   "lib/build/o.o",     "src/build",
        "a/b",          "a/x/b",          "a/x/y/b",       ".hidden",           "sub/.hidden.txt",
        "c[1].txt",     "weird name.txt", "deep/er/f.log", "deep/er/build/f.c", "notbuild/g",
    };
    // For the sets below: a capital, a digit, a dash (in a folder: git would take "-.md" for an
    // option).
    files.insert(files.end(), {"b.md", "9.md", "sub/-.md", "Z.md"});
    // "src/build" is a file here, "build" a folder: "build/" tells them apart.
    for (const std::string& file : files) {
        const std::filesystem::path path = std::filesystem::path(repo) / file;
        std::filesystem::create_directories(path.parent_path());
        testing::WriteFile(path.string(), "x\n");
    }
    std::vector<std::string> patterns = {
        "*.txt",   "/top.txt", "top.txt",      "docs/**", "**/docs", "docs",
        "build/",  "build",    "a/**/b",       "a/*/b",   "**/b",    "*.md",
        "d*/*.md", ".*",       "c\\[1\\].txt", "c[0-9]*", "*name*",  "deep/**/build",
        "sub/",    "?.md",     "[ab].md",      "src/",    "er",      "/deep/er/",
        "**",
    };
    // Sets of one byte: negated, classes, ranges, a ']' or '-' of their own, an empty range.
    const std::vector<std::string> sets = {
        "[!a].md",       "[^b].md", "[[:digit:]].md",
        "[a-b].md",      "[]-].md", "[[:upper:][:digit:]].md",
        "*[[:punct:]]*", "\\-.md",  "[z-a].md",
        "*.[mt]*",
    };
    patterns.insert(patterns.end(), sets.begin(), sets.end());
    for (const std::string& pattern : patterns) {
        SCOPED_TRACE("pattern " + pattern);
        testing::WriteFile(repo + "/.gitignore", pattern + "\n");
        const PathGlob glob(pattern);
        for (const std::string& file : files) {
            const bool git_ignores =
                Quietly("git -C '" + repo + "' check-ignore -q --no-index '" + file + "'") == 0;
            EXPECT_EQ(git_ignores, glob.Matches(file, false)) << file;
        }
    }
}

} // namespace
} // namespace tarvel::files
