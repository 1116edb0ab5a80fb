// The walk of a folder tree on its own: the same lists, in the same order, whether its folders
// are read by one thread or by several side by side.

#include "files/tree_walk.h"

#include "support/faulty_system_calls.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tarvel::files {
namespace {

namespace fs = std::filesystem;
using testing::WriteFile;

// A walk's three lists as lines, so that a difference reads as one.
std::vector<std::string> Lines(const TreeWalk& walk) {
    // The three lists follow one another, each in the order the walk gave it. A comparison of the
    // lines therefore checks the order within each list, but says nothing of how a skipped entry
    // lies between two files.
    std::vector<std::string> lines;
    for (const std::string& file : walk.files) {
        lines.push_back("file " + file);
    }
    for (const WalkedEntry& skipped : walk.skipped) {
        lines.push_back("skipped " + skipped.path + ": " + skipped.reason);
    }
    for (const auto& [path, error] : walk.failures) {
        lines.push_back("failed " + path + ": " + error.Message());
    }
    return lines;
}

// The regular files under top in byte order of the names, each folder's where its name sorts,
// as the walk is to list them (nothing else stands in such a tree).
void SortedFiles(const fs::path& top, const std::string& prefix, std::vector<std::string>& files) {
    // A directory_iterator hands out entries in no set order, so they are gathered and sorted
    // before anything is appended.
    std::vector<fs::path> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(top)) {
        entries.push_back(entry.path());
    }
    // The names of one folder are compared, not whole paths. With "b1" and "b1.txt" side by side,
    // "b1" comes first and brings all its files with it; as whole paths "b1.txt" would precede
    // "b1/f0", since '.' is a smaller byte than '/'. std::string compares bytes as unsigned, so a
    // name of "\xff" comes after every ASCII name.
    std::ranges::sort(entries, {}, [](const fs::path& path) { return path.filename().string(); });
    for (const fs::path& entry : entries) {
        const std::string path = prefix + entry.filename().string();
        if (fs::is_directory(fs::symlink_status(entry))) {
            // The recursion happens at the folder's own place in the sorted loop and appends to
            // the same vector, so no sort of the whole list is needed at the end.
            SortedFiles(entry, path + "/", files);
        } else {
            files.push_back(path);
        }
    }
}

// The parameter is the number of threads the walk may use. The expected lists never depend on it,
// so a result that varies with the threads fails under one of the values. GoogleTest builds the
// fixture anew for each test, so no tree or fault passes from one test to another.
class TreeWalkThreadsTest : public ::testing::TestWithParam<int> {
protected:
    // Names that sort differently as bytes and as text, one name in several folders, folders
    // and files side by side, everything the walk passes over, an output folder inside.
    void MakeTree() {
        // "empty" holds nothing and is expected in none of the lists: a folder that is read
        // without trouble leaves no line of its own.
        for (const std::string folder : {"sub/deep", "sub/.svn", ".git/objects", "empty", "sub-b",
                                         "subA", "out/inner", "skip/me", "z/\xff"}) {
            fs::create_directories(src_ + "/" + folder);
        }
        for (const std::string file :
             {"a.txt", "B.txt", "sub/a.txt", "sub/deep/a.txt", "sub/deep/b.md", "sub/.svn/e",
              ".git/config", "sub-b/a.txt", "subA/a.txt", "sub.txt", "out/inner/o.txt",
              "skip/me/s.txt", "z/\xff/a.txt", "z/new\nline.txt"}) {
            WriteFile(src_ + "/" + file, "1\n");
        }
        // A link's target is resolved from the folder the link stands in, so both links lead to
        // something that exists and are passed over for being links, not for being broken. A
        // failed ASSERT here leaves only MakeTree, not the test that called it.
        ASSERT_EQ(0, symlink("a.txt", (src_ + "/sub/link-to-file").c_str()));
        ASSERT_EQ(0, symlink("sub", (src_ + "/link-to-folder").c_str()));
        // Opening a FIFO to read normally blocks until a writer comes, and none does here: a walk
        // that opened it like a file could hang.
        ASSERT_EQ(0, mkfifo((src_ + "/sub/deep/fifo").c_str(), 0600));
    }

    [[nodiscard]] WalkRules Rules() const {
        WalkRules rules;
        rules.threads = GetParam();
        return rules;
    }

    // folder_ must stay declared before src_, whose initializer uses it; members are initialized
    // in the order of their declaration.
    testing::TempFolder folder_;
    const std::string src_ = folder_ / "src";
    testing::FaultySystemCalls calls_;
};

TEST_P(TreeWalkThreadsTest, ListsEverythingInTheOrderOfTheNamesWhateverTheThreads) {
    MakeTree();
    struct stat out {};
    ASSERT_EQ(0, stat((src_ + "/out").c_str(), &out));
    // The output folder is known by device and inode, not by its path, so the tree has to exist
    // before the cases are built.
    const FileIdentity output{static_cast<std::uint64_t>(out.st_dev),
                              static_cast<std::uint64_t>(out.st_ino)};
    // set_up changes the rules and the faults just before its case is walked; lines is everything
    // the walk must then report, so an entry too many fails as surely as a missing one.
    struct Case {
        std::string name;
        std::function<void(WalkRules&, testing::FaultySystemCalls&)> set_up;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"every rule at once",
         [&](WalkRules& rules, testing::FaultySystemCalls&) {
             rules.output_folders.insert(output);
             // The excluded folder gives one line, "src/skip/", and nothing for "me/s.txt" below
             // it: the walk reports the folder and does not list its contents. The output folder
             // is treated alike.
             rules.exclude.emplace_back("skip/");
         },
         {
             "file src/B.txt",
             "file src/a.txt",
             "file src/sub/a.txt",
             "file src/sub/deep/a.txt",
             "file src/sub/deep/b.md",
             "file src/sub-b/a.txt",
             "file src/sub.txt",
             "file src/subA/a.txt",
             "file src/z/new\nline.txt",
             "file src/z/\xff/a.txt",
             "skipped src/.git/: a version-control folder; skipped",
             "skipped src/link-to-folder: a symbolic link; not followed in a folder tree",
             "skipped src/out/: the output folder; skipped",
             "skipped src/skip/: excluded by --exclude",
             "skipped src/sub/.svn/: a version-control folder; skipped",
             "skipped src/sub/deep/fifo: a FIFO; skipped in a folder tree",
             "skipped src/sub/link-to-file: a symbolic link; not followed in a folder tree",
         }},
        {"folders that cannot be opened or read, the rest listed",
         [&](WalkRules&, testing::FaultySystemCalls& calls) {
             // One folder fails when it is opened, the other when its entries are read. Each gives
             // one failure under its own name, and what it holds (a.txt, b.md and the fifo, or
             // s.txt) appears in no list.
             calls.AddFault({testing::Call::kOpenat, 1, EACCES, "src/sub/deep"});
             calls.AddFault({testing::Call::kReadFolderEntries, 1, EIO, "src/skip/me"});
         },
         {
             "file src/B.txt",
             "file src/a.txt",
             "file src/out/inner/o.txt",
             "file src/sub/a.txt",
             "file src/sub-b/a.txt",
             "file src/sub.txt",
             "file src/subA/a.txt",
             "file src/z/new\nline.txt",
             "file src/z/\xff/a.txt",
             "skipped src/.git/: a version-control folder; skipped",
             "skipped src/link-to-folder: a symbolic link; not followed in a folder tree",
             "skipped src/sub/.svn/: a version-control folder; skipped",
             "skipped src/sub/link-to-file: a symbolic link; not followed in a folder tree",
             "failed src/skip/me/: cannot read folder '" + src_ + "/skip/me': Input/output error",
             "failed src/sub/deep/: cannot open folder '" + src_ + "/sub/deep': Permission denied",
         }},
        {"only what --include takes",
         [&](WalkRules& rules, testing::FaultySystemCalls&) {
             // The reason given shows which rule wins. "sub/deep/b.md" matches both globs and is
             // reported as excluded; the fifo passes --include and is then skipped for its type;
             // "sub/link-to-file" fails --include and is reported for that, not as a link. Folders
             // that do not match are still entered, since a match may lie deeper, while .git and
             // .svn keep their own reason.
             rules.include.emplace_back("**/deep/*");
             rules.exclude.emplace_back("*.md");
         },
         {
             "file src/sub/deep/a.txt",
             "skipped src/.git/: a version-control folder; skipped",
             "skipped src/B.txt: not matched by --include",
             "skipped src/a.txt: not matched by --include",
             "skipped src/link-to-folder: not matched by --include",
             "skipped src/out/inner/o.txt: not matched by --include",
             "skipped src/skip/me/s.txt: not matched by --include",
             "skipped src/sub/.svn/: a version-control folder; skipped",
             "skipped src/sub/a.txt: not matched by --include",
             "skipped src/sub/deep/b.md: excluded by --exclude",
             "skipped src/sub/deep/fifo: a FIFO; skipped in a folder tree",
             "skipped src/sub/link-to-file: not matched by --include",
             "skipped src/sub-b/a.txt: not matched by --include",
             "skipped src/sub.txt: not matched by --include",
             "skipped src/subA/a.txt: not matched by --include",
             "skipped src/z/new\nline.txt: not matched by --include",
             "skipped src/z/\xff/a.txt: not matched by --include",
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // calls_ serves all the cases, so faults are cleared between them: the last case expects a
        // file from "src/sub/deep", which the case before it makes impossible to open.
        calls_.ClearFaults();
        WalkRules rules = Rules();
        c.set_up(rules, calls_);
        // The third argument is the name that listed paths begin with, while error messages carry
        // the real path from src_.
        const Result<TreeWalk> walk = WalkTree(calls_, src_, "src", rules);
        // Folders that fail inside the tree do not fail the walk: the result still holds a value,
        // with the errors in its failures.
        ASSERT_TRUE(walk) << walk.error().Message();
        EXPECT_EQ(c.lines, Lines(walk.value()));
        // This holds for the case with faults too, so a folder that opens and then fails to be
        // read must still be closed.
        EXPECT_EQ(0, calls_.open_descriptors());
    }
}

// A tree wide and deep enough that its folders are read in every order: the subfolders of one
// folder are read after those of the next, and the last folder of the tree is not the last read.
TEST_P(TreeWalkThreadsTest, AManyFolderedTreeComesOutSortedAndWhole) {
    // This makes 12 * 12 = 144 "b" folders with three files and one ".txt" beside each, 576 files
    // in all. Numbers without padding sort as bytes: "t1", "t10", "t11", "t2".
    for (int top = 0; top < 12; ++top) {
        for (int below = 0; below < 12; ++below) {
            const std::string folder =
                src_ + "/t" + std::to_string(top) + "/b" + std::to_string(below);
            // Every third folder (b0, b3, b6, b9) holds its files two levels further down, so the
            // branches differ in depth and finish at different times.
            const std::string deepest = below % 3 == 0 ? folder + "/c/d" : folder;
            fs::create_directories(deepest);
            for (int file = 0; file < 3; ++file) {
                WriteFile(deepest + "/f" + std::to_string(file), "1\n");
            }
            // Beside the folder, sorting between it and the next ("b1", "b1.txt", "b10").
            WriteFile(folder + ".txt", "1\n");
        }
    }
    std::vector<std::string> want;
    SortedFiles(src_, "", want);
    // With an empty name the listed paths start right below the top, with no leading slash, which
    // is the form SortedFiles gives for an empty prefix.
    const Result<TreeWalk> walk = WalkTree(calls_, src_, "", Rules());
    ASSERT_TRUE(walk) << walk.error().Message();
    EXPECT_EQ(want, walk.value().files);
    EXPECT_TRUE(walk.value().skipped.empty());
    EXPECT_TRUE(walk.value().failures.empty());
    EXPECT_EQ(0, calls_.open_descriptors());
}

// The top folder is held against the output folders just as those below it are. The walk succeeds
// with a single skipped line instead of an error, and none of the tree's files, links or
// version-control folders is mentioned.
TEST_P(TreeWalkThreadsTest, TheWalkedFolderItselfAsTheOutputFolderListsNothing) {
    MakeTree();
    struct stat top {};
    ASSERT_EQ(0, stat(src_.c_str(), &top));
    WalkRules rules = Rules();
    rules.output_folders.insert(
        {static_cast<std::uint64_t>(top.st_dev), static_cast<std::uint64_t>(top.st_ino)});
    const Result<TreeWalk> walk = WalkTree(calls_, src_, "src", rules);
    ASSERT_TRUE(walk);
    EXPECT_EQ(std::vector<std::string>{"skipped src/: the output folder; skipped"},
              Lines(walk.value()));
}

// Each test runs once with one thread and once with four.
INSTANTIATE_TEST_SUITE_P(Threads, TreeWalkThreadsTest, ::testing::Values(1, 4),
                         [](const ::testing::TestParamInfo<int>& row) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, and they must differ: here "OneThread" and "4Threads".
                             return row.param == 1 ? std::string("OneThread")
                                                   : std::to_string(row.param) + "Threads";
                         });

} // namespace
} // namespace tarvel::files
