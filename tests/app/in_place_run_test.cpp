// Batch mode in place over many entries: one file reached by several names is converted once,
// a binary-looking file is left as it was and counted apart (or converted with --force), and
// the copies reach the disk as a group, one sync before their renames and one after, in the
// order of the entries.

#include "app/batch_mode.h"
#include "app/command_line.h"
#include "files/process_umask.h"
#include "support/faulty_system_calls.h"
#include "support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace tarvel::app {
namespace {

using testing::Call;
using ::testing::EndsWith;
using testing::ReadFile;
using testing::WriteFile;

class InPlaceRunTest : public ::testing::Test {
protected:
    int Run(CommandKind kind, std::vector<std::string> files, bool force = false,
            bool sync = true) {
        Command command;
        command.kind = kind;
        command.in_place = true;
        command.force = force;
        command.sync = sync;
        command.files = std::move(files);
        return RunBatch(command, calls_, {out_, err_, false}, files::kCommonUmask);
    }

    testing::TempFolder folder_;
    testing::FaultySystemCalls calls_;
    std::ostringstream out_;
    std::ostringstream err_;
};

// dos2unix of "a\r\r\n" twice would take the lone CR's line break: a file reached by a link, or
// by a path through "..", is the same file and converted once.
TEST_F(InPlaceRunTest, OneFileReachedByTwoNamesIsConvertedOnce) {
    std::filesystem::create_directory(folder_ / "sub");
    const std::string file = folder_ / "sub/f.txt";
    WriteFile(file, "a\r\r\n");
    ASSERT_EQ(0, symlink("sub/f.txt", (folder_ / "link.txt").c_str()));
    EXPECT_EQ(
        0, Run(CommandKind::kDos2Unix, {folder_ / "link.txt", file, folder_ / "sub/../sub/f.txt"}));
    EXPECT_EQ("a\r\n", ReadFile(file));
    EXPECT_THAT(out_.str(), EndsWith("\n1 converted, 0 failed, 2 skipped\n"));
    // The list is sorted: "f.txt" (twice, from two folders: "sub/../sub/" first) before
    // "link.txt".
    // The first of them names the file for the others.
    const std::string first = "'" + folder_ / "sub/../sub/f.txt" + "'";
    EXPECT_EQ("tarvel: f.txt: the same file as " + first + "; converted once\n" +
                  "tarvel: link.txt: the same file as " + first + "; converted once\n",
              err_.str());
}

TEST_F(InPlaceRunTest, ABinaryLookingFileIsLeftAsItWasUnlessForced) {
    const std::string png = folder_ / "logo.png";
    const std::string text = folder_ / "notes.txt";
    const std::string bytes("\x89PNG\r\n\x1a\n\0\0", 10);
    struct Case {
        bool force;
        std::string png_after;
        const char* count;
        const char* line;
    };
    for (const Case& c :
         {Case{false, bytes, "1 converted, 0 failed, 1 skipped",
               "tarvel: logo.png: looks binary; left as it was (--force "
               "converts it)\n"},
          Case{true, std::string("\x89PNG\n\x1a\n\0\0", 9), "2 converted, 0 failed, 1 looks binary",
               "tarvel: logo.png: looks binary (contains NUL bytes); converted "
               "anyway\n"}}) {
        SCOPED_TRACE(c.force ? "forced" : "not forced");
        out_.str("");
        err_.str("");
        WriteFile(png, bytes);
        WriteFile(text, "1\r\n");
        EXPECT_EQ(0, Run(CommandKind::kDos2Unix, {png, text}, c.force));
        EXPECT_EQ(c.png_after, ReadFile(png));
        EXPECT_EQ("1\n", ReadFile(text));
        EXPECT_THAT(out_.str(), EndsWith(std::string("\n") + c.count + "\n"));
        EXPECT_EQ(c.line, err_.str());
    }
}

// Many files: their copies are synced with one call before any rename, and the folder once
// after; --no-sync makes neither call. The renames come after the sync, so that no name ever
// stands for bytes that are not on the disk.
TEST_F(InPlaceRunTest, CopiesReachTheDiskAsAGroupBeforeTheyReplaceTheirFiles) {
    std::vector<std::string> names;
    names.reserve(10);
    for (int i = 0; i < 10; ++i) {
        names.push_back(folder_ / ("f" + std::to_string(i) + ".txt"));
    }
    for (const bool sync : {true, false}) {
        SCOPED_TRACE(sync ? "synced" : "--no-sync");
        for (const std::string& name : names) {
            WriteFile(name, "1\n");
        }
        const int syncs = calls_.count(Call::kSyncFileSystem);
        const int folder_syncs = calls_.count(Call::kSyncAll);
        int renames_before_sync = -1;
        calls_.BeforeCall(Call::kSyncFileSystem, 1,
                          [&] { renames_before_sync = calls_.count(Call::kRenameat); });
        const int renames = calls_.count(Call::kRenameat);
        EXPECT_EQ(0, Run(CommandKind::kUnix2Dos, names, false, sync));
        for (const std::string& name : names) {
            EXPECT_EQ("1\r\n", ReadFile(name));
        }
        EXPECT_EQ(sync ? 1 : 0, calls_.count(Call::kSyncFileSystem) - syncs);
        EXPECT_EQ(sync ? 1 : 0, calls_.count(Call::kSyncAll) - folder_syncs);
        if (sync) {
            EXPECT_EQ(renames, renames_before_sync);
        }
        calls_.ClearFaults();
    }
}

// A sync that fails leaves every file of its group as it was, each named with the reason, and
// the files after the group are converted as usual.
TEST_F(InPlaceRunTest, AFailedSyncLeavesItsGroupAsItWasAndSaysSo) {
    const std::string a = folder_ / "a.txt";
    const std::string b = folder_ / "b.txt";
    WriteFile(a, "1\n");
    WriteFile(b, "2\n");
    calls_.AddFault({Call::kSyncFileSystem, 1, EIO, folder_.path().string()});
    EXPECT_EQ(1, Run(CommandKind::kUnix2Dos, {a, b}));
    EXPECT_EQ("1\n", ReadFile(a));
    EXPECT_EQ("2\n", ReadFile(b));
    EXPECT_THAT(out_.str(), EndsWith("\n0 converted, 2 failed\n"));
    EXPECT_EQ("tarvel: " + a +
                  ": cannot write to the disk: Input/output error\n"
                  "tarvel: " +
                  b + ": cannot write to the disk: Input/output error\n",
              err_.str());
    EXPECT_EQ(std::vector<std::string>({"a.txt", "b.txt"}),
              testing::FolderListing(folder_.path().string()));
}

// A failure between two converted files is reported in list order, although the files before it
// are replaced only with their group.
TEST_F(InPlaceRunTest, LinesKeepTheOrderOfTheEntries) {
    const std::string a = folder_ / "a.txt";
    const std::string c = folder_ / "c.txt";
    WriteFile(a, "1\n");
    WriteFile(c, "3\n");
    // b's failure makes a's group (a alone) go first, through its own sync.
    calls_.AddFault({Call::kSyncData, 1, EIO, folder_.path().string(), true});
    EXPECT_EQ(1, Run(CommandKind::kUnix2Dos, {a, folder_ / "b.txt", c}));
    const std::string err = err_.str();
    EXPECT_LT(err.find("a.txt:"), err.find("b.txt:")) << err;
    EXPECT_LT(err.find("b.txt:"), err.find("c.txt:")) << err;
}

} // namespace
} // namespace tarvel::app
