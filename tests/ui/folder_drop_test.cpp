// A folder dropped on List1 stands for the files under it, by the walking rules of batch mode's
// -r, each named by its path under the folder's parent; it is walked off the form's thread and
// listed in batches at the message loop's turns (here: the fake desktop's posted tasks).

#include "dialogs/dialog_platform.h"
#include "files/file_access.h"
#include "platform/unattended_desktop.h"
#include "support/fake_desktop.h"
#include "support/faulty_system_calls.h"
#include "support/temp_folder.h"
#include "ui/folder_drop.h"
#include "ui/frm_main.h"
#include "ui/input_entry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tarvel::ui {
namespace {

namespace fs = std::filesystem;
using testing::Call;
using testing::Exists;
using ::testing::HasSubstr;
using testing::ReadFile;
using testing::WriteFile;

// Runs a command of the test's own (git init), its output dropped.
int Shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

std::vector<std::string> Entries(const std::string& parent, const std::vector<std::string>& names) {
    std::vector<std::string> entries;
    entries.reserve(names.size());
    for (const std::string& name : names) {
        entries.push_back(MakeInputEntry(parent, name));
    }
    return entries;
}

class FolderDropTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_TRUE(desktop_.script_used_up()); }

    // Runs the loop's turns until the dropped folders are listed whole.
    void ListDroppedFolders() {
        ASSERT_TRUE(desktop_.RunPostedUntil([&] { return !form_->adding_folders(); }));
    }
    // "Clear List" from the list's popup menu, which an empty list does not offer.
    void ClearList() {
        if (form_->List1.count() == 0) {
            return;
        }
        desktop_.ScriptMenuChoice(1); // the menu's one item
        form_->List1_MouseDown(2, 0, 10, 10);
    }
    // "Start" into out, and the closing message's text.
    std::string Start(const std::string& out) {
        fs::create_directories(out);
        form_->Text1.SetText(out);
        form_->Check3.UserClick();
        return desktop_.messages().empty() ? std::string() : desktop_.messages().back();
    }

    testing::TempFolder folder_;
    testing::FaultySystemCalls calls_;
    testing::FakeDesktop desktop_;
    files::FileAccess files_{calls_};
    dialogs::DialogPlatform dialog_platform_{desktop_};
    std::unique_ptr<FrmMain> form_ =
        std::make_unique<FrmMain>(FormServices{desktop_, files_, dialog_platform_.services()});
};

TEST_F(FolderDropTest, ADroppedFolderListsItsFilesByTheTreeRulesAndTheRunKeepsTheirPaths) {
    if (Shell("git --version") != 0) {
        GTEST_SKIP() << "git is not installed";
    }
    // A git work tree whose src holds nested folders, the same name in two folders, a
    // version-control folder, a build folder git ignores, links to a folder and to a file, a
    // FIFO and a file that looks binary.
    const std::string work = folder_ / "work";
    const std::string src = work + "/src";
    ASSERT_EQ(0, Shell("git init -q '" + work + "'"));
    fs::create_directories(src + "/sub/deep");
    fs::create_directories(src + "/.git");
    fs::create_directories(src + "/build");
    WriteFile(work + "/.gitignore", "build/\n");
    WriteFile(src + "/a.txt", "a\n");
    WriteFile(src + "/B.txt", "b\n");
    WriteFile(src + "/sub/a.txt", "sub a\n");
    WriteFile(src + "/sub/deep/b.txt", "deep\n");
    WriteFile(src + "/.git/config", "git\n");
    WriteFile(src + "/build/out.txt", "built\n");
    WriteFile(src + "/img.bin", std::string("\0\n", 2));
    ASSERT_EQ(0, symlink("sub", (src + "/link-to-sub").c_str()));
    ASSERT_EQ(0, symlink("a.txt", (src + "/link-to-a").c_str()));
    ASSERT_EQ(0, mkfifo((src + "/fifo").c_str(), 0600));
    ASSERT_EQ(0, symlink("src", (work + "/link-to-src").c_str()));

    struct Case {
        const char* what;
        std::vector<std::string> dropped;
        std::vector<std::string> listed; // the entries, in the list's order
    };
    const std::vector<std::string> tree = {"a.txt", "B.txt", "img.bin", "sub/a.txt",
                                           "sub/deep/b.txt"};
    std::vector<std::string> src_entries;
    src_entries.reserve(tree.size());
    for (const std::string& name : tree) {
        src_entries.push_back(MakeInputEntry(work + "/", "src/" + name));
    }
    std::vector<std::string> linked_entries;
    linked_entries.reserve(tree.size());
    for (const std::string& name : tree) {
        linked_entries.push_back(MakeInputEntry(work + "/", "link-to-src/" + name));
    }
    const Case cases[] = {
        {"the folder", {src}, src_entries},
        {"the folder with a separator at its end, and again", {src + "/", src}, src_entries},
        {"a link to the folder, dropped by its own name, is followed",
         {work + "/link-to-src"},
         linked_entries},
        {"a subfolder and a file beside it",
         {src + "/sub", src + "/a.txt"},
         {MakeInputEntry(src + "/", "a.txt"), MakeInputEntry(src + "/", "sub/a.txt"),
          MakeInputEntry(src + "/", "sub/deep/b.txt")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearList();
        form_->List1_DropFiles(c.dropped);
        EXPECT_TRUE(form_->adding_folders());
        ListDroppedFolders();
        EXPECT_EQ(c.listed, form_->List1.items());
        EXPECT_EQ("Input Files  [" + std::to_string(c.listed.size()) + "]",
                  form_->Frame1.caption());
    }
    EXPECT_TRUE(desktop_.messages().empty());

    // The copies keep their paths under the output folder; what the rules passed over is not
    // there, and the binary-looking file is copied byte for byte, as -r copies it.
    ClearList();
    form_->List1_DropFiles({src});
    ListDroppedFolders();
    const std::string out = folder_ / "out";
    EXPECT_EQ("Done!  Duration:  12:00:00 - 12:00:00\n4 converted, 0 failed, 1 skipped\n\n"
              "1 file was skipped:\nIn " +
                  src + "/:\n  img.bin: looks binary; copied unchanged (--force converts it)",
              Start(out));
    EXPECT_EQ("a\r\n", ReadFile(out + "/src/a.txt"));
    EXPECT_EQ("b\r\n", ReadFile(out + "/src/B.txt"));
    EXPECT_EQ("sub a\r\n", ReadFile(out + "/src/sub/a.txt"));
    EXPECT_EQ("deep\r\n", ReadFile(out + "/src/sub/deep/b.txt"));
    EXPECT_EQ(std::string("\0\n", 2), ReadFile(out + "/src/img.bin"));
    EXPECT_EQ((std::vector<std::string>{"B.txt", "a.txt", "img.bin", "sub"}),
              testing::FolderListing(out + "/src"));
    EXPECT_EQ("a\n", ReadFile(src + "/a.txt"));
}

TEST_F(FolderDropTest, TheOutputFolderInsideADroppedTreeIsPassedOver) {
    const std::string src = folder_ / "src";
    fs::create_directories(src + "/out/src");
    WriteFile(src + "/a.txt", "a\n");
    WriteFile(src + "/out/src/a.txt", "a\r\n"); // the copy of an earlier run
    form_->Text1.SetText(src + "/out");
    form_->List1_DropFiles({src});
    ListDroppedFolders();
    EXPECT_EQ(Entries(folder_.path().string() + "/", {"src/a.txt"}), form_->List1.items());
}

TEST_F(FolderDropTest, AFolderThatCannotBeReadIsNamedOnceInTheClosingMessage) {
    const std::string src = folder_ / "src";
    fs::create_directories(src + "/locked");
    WriteFile(src + "/a.txt", "a\n");
    WriteFile(src + "/locked/b.txt", "b\n");
    calls_.AddFault(
        {.call = Call::kOpenat, .errno_value = EACCES, .path_part = "src/locked", .every = true});
    form_->List1_DropFiles({src});
    ListDroppedFolders();
    form_->List1_DropFiles({src}); // the same folder again: listed once, and named once
    ListDroppedFolders();
    EXPECT_EQ(Entries(folder_.path().string() + "/", {"src/a.txt"}), form_->List1.items());
    const std::string message = Start(folder_ / "out");
    EXPECT_THAT(message, HasSubstr("1 converted, 1 failed"));
    EXPECT_THAT(message, HasSubstr("src/locked/: cannot open folder"));
    EXPECT_THAT(message, HasSubstr("Permission denied"));
    EXPECT_EQ(message.find("src/locked/"), message.rfind("src/locked/"));

    // A run takes what the walks found once; so does "Clear List".
    EXPECT_THAT(Start(folder_ / "out"), HasSubstr("1 converted, 0 failed"));
    form_->List1_DropFiles({src});
    ListDroppedFolders();
    ClearList();
    form_->List1_DropFiles({folder_ / "src/a.txt"});
    EXPECT_THAT(Start(folder_ / "out"), HasSubstr("1 converted, 0 failed"));
}

TEST_F(FolderDropTest, ALargeFolderIsListedInBatchesAndStartWaitsForTheLast) {
    const std::string many = folder_ / "many";
    fs::create_directories(many);
    const std::size_t files = 2 * FolderDrop::kFilesPerBatch + 1;
    for (std::size_t i = 0; i < files; ++i) {
        WriteFile(many + "/f" + std::to_string(10000 + i) + ".txt", "x\n");
    }
    form_->Text1.SetText(folder_ / "out");
    fs::create_directories(folder_ / "out");
    form_->List1_DropFiles({many});
    // Each turn of the loop adds one batch at most, and the caption follows.
    std::vector<std::string> captions;
    while (form_->adding_folders()) {
        ASSERT_TRUE(desktop_.RunOnePosted());
        if (captions.empty() || captions.back() != form_->Frame1.caption()) {
            captions.push_back(form_->Frame1.caption());
        }
        if (form_->adding_folders() && form_->List1.count() > 0) {
            // "Start" springs back while part of the folder is listed.
            form_->Check3.UserClick();
            EXPECT_FALSE(form_->Check3.checked());
            EXPECT_TRUE(desktop_.messages().empty());
        }
    }
    const auto k = std::to_string(FolderDrop::kFilesPerBatch);
    const auto two_k = std::to_string(2 * FolderDrop::kFilesPerBatch);
    EXPECT_EQ((std::vector<std::string>{"Input Files  [0]", "Input Files  [" + k + "]",
                                        "Input Files  [" + two_k + "]",
                                        "Input Files  [" + std::to_string(files) + "]"}),
              captions);
    form_->Check3.UserClick();
    ASSERT_EQ(1U, desktop_.messages().size());
    EXPECT_THAT(desktop_.messages().back(),
                HasSubstr("\n" + std::to_string(files) + " converted, 0 failed"));
}

TEST_F(FolderDropTest, ClearListForgetsAFolderBeingWalked) {
    const std::string big = folder_ / "big";
    const std::string small = folder_ / "small";
    fs::create_directories(big + "/sub");
    fs::create_directories(small);
    WriteFile(big + "/a.txt", "a\n");
    WriteFile(big + "/sub/b.txt", "b\n");
    WriteFile(small + "/c.txt", "c\n");
    // The walk is held as it reads its first folder.
    std::promise<void> reached;
    std::promise<void> release;
    calls_.BeforeCall(
        Call::kReadFolderEntries, 1,
        [&, go = release.get_future().share()] {
            reached.set_value();
            go.wait();
        },
        "/big");
    form_->List1_DropFiles({big});
    ASSERT_TRUE(desktop_.RunOnePosted()); // the walk starts at the loop's next turn
    reached.get_future().wait();
    EXPECT_TRUE(form_->adding_folders());
    form_->List1_DropFiles({folder_ / "small/c.txt"});
    ClearList();
    EXPECT_FALSE(form_->adding_folders());
    EXPECT_EQ("Input Files  [0]", form_->Frame1.caption());
    release.set_value();
    // The next drop is walked after the forgotten one: once it is listed, whatever the forgotten
    // walk could have handed over would have come before it.
    form_->List1_DropFiles({small});
    ListDroppedFolders();
    EXPECT_EQ(Entries(folder_.path().string() + "/", {"small/c.txt"}), form_->List1.items());
    EXPECT_EQ(0U, desktop_.tasks_waiting());
}

TEST_F(FolderDropTest, ATaskOfAWalkThatComesAfterTheFormWentDoesNothing) {
    const std::string src = folder_ / "src";
    fs::create_directories(src + "/sub");
    WriteFile(src + "/sub/a.txt", "a\n");
    form_->List1_DropFiles({src});
    ASSERT_TRUE(desktop_.RunOnePosted());  // the walk starts
    ASSERT_TRUE(desktop_.WaitForPosted()); // and hands its listing over
    form_.reset();                         // the form goes first, its worker with it
    ASSERT_EQ(1U, desktop_.tasks_waiting());
    ASSERT_TRUE(desktop_.RunOnePosted()); // finds it gone and touches nothing
}

TEST_F(FolderDropTest, ADesktopWithoutAMessageLoopWalksNoFolder) {
    const std::string src = folder_ / "src";
    fs::create_directories(src);
    WriteFile(src + "/a.txt", "a\n");
    platform::UnattendedDesktop no_loop;
    dialogs::DialogPlatform dialogs{no_loop};
    FrmMain form(FormServices{no_loop, files_, dialogs.services()});
    form.List1_DropFiles({src, src + "/a.txt"});
    EXPECT_FALSE(form.adding_folders());
    EXPECT_EQ(Entries(src + "/", {"a.txt"}), form.List1.items());
}

} // namespace
} // namespace tarvel::ui
