#include "dialogs/dialog_platform.h"
#include "files/file_access.h"
#include "support/fake_desktop.h"
#include "support/faulty_system_calls.h"
#include "support/temp_folder.h"
#include "ui/frm_main.h"
#include "ui/input_entry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tarvel::ui {
namespace {

std::string Entry(const std::string& folder, const std::string& name) {
    return MakeInputEntry(folder, name);
}

class InputListTest : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_TRUE(desktop_.script_used_up());
        EXPECT_EQ(0u, dialog_platform_.memory().live_blocks());
        EXPECT_TRUE(dialog_platform_.memory().misuses().empty());
        EXPECT_FALSE(form_.Check1.checked());
    }

    // One dialog that answers folder and names.
    void Browse(const std::string& folder, std::vector<std::string> names) {
        desktop_.ScriptFiles(platform::ChosenFiles{folder, std::move(names)});
        form_.Check1.UserClick();
    }

    testing::FaultySystemCalls calls_;
    testing::FakeDesktop desktop_;
    files::FileAccess files_{calls_};
    dialogs::DialogPlatform dialog_platform_{desktop_};
    FrmMain form_{FormServices{desktop_, files_, dialog_platform_.services()}};
};

TEST_F(InputListTest, ChosenFilesBecomeSortedEntriesCountedInTheCaption) {
    Browse("/data", {"b.txt", "D.txt"});
    EXPECT_EQ("Input Files  [2]", form_.Frame1.caption());
    Browse("/data", {"a.txt", "c.txt", "E.txt"});
    EXPECT_EQ("Input Files  [5]", form_.Frame1.caption());
    EXPECT_EQ((std::vector<std::string>{Entry("/data/", "a.txt"), Entry("/data/", "b.txt"),
                                        Entry("/data/", "c.txt"), Entry("/data/", "D.txt"),
                                        Entry("/data/", "E.txt")}),
              form_.List1.items());

    const platform::OpenFilesRequest& request = desktop_.file_requests().back();
    EXPECT_EQ("Select a File...", request.title);
    EXPECT_EQ("All Files      (*.*)", request.filter_description);
    EXPECT_EQ("*.*", request.filter_pattern);
    EXPECT_EQ(0x00281204u, request.flags);
    EXPECT_EQ(std::filesystem::current_path().string(), request.initial_folder);
    EXPECT_EQ(form_.hWnd(), request.owner_window);
}

TEST_F(InputListTest, FilesListedAlreadyAreSkippedLetterCaseIgnored) {
    Browse("/Data", {"a.txt"});
    Browse("/data", {"A.TXT", "b.txt"}); // the first differs only in case
    EXPECT_EQ("Input Files  [2]", form_.Frame1.caption());
    Browse("/DATA", {"a.txt"}); // nothing new: the caption is written with the same number
    EXPECT_EQ("Input Files  [2]", form_.Frame1.caption());
    EXPECT_EQ(Entry("/Data/", "a.txt"), form_.List1.item(0));
}

TEST_F(InputListTest, TheSameNameFromTwoFoldersGivesTwoEntries) {
    Browse("/one", {"a.txt"});
    Browse("/two", {"a.txt"});
    EXPECT_EQ((std::vector<std::string>{Entry("/one/", "a.txt"), Entry("/two/", "a.txt")}),
              form_.List1.items());
}

TEST_F(InputListTest, TheFolderGetsExactlyOneSeparator) {
    Browse("/", {"x.txt", "y.txt"});
    Browse("/srv", {"z.txt"});
    EXPECT_EQ((std::vector<std::string>{Entry("/", "x.txt"), Entry("/", "y.txt"),
                                        Entry("/srv/", "z.txt")}),
              form_.List1.items());
}

TEST_F(InputListTest, ACancelLeavesTheListAndTheCaption) {
    Browse("/data", {"a.txt", "b.txt"});
    desktop_.ScriptFiles(std::nullopt);
    form_.Check1.UserClick();
    EXPECT_EQ(2, form_.List1.count());
    EXPECT_EQ("Input Files  [2]", form_.Frame1.caption());
}

TEST_F(InputListTest, DuringARunTheButtonSpringsBackWithoutADialog) {
    testing::TempFolder folder;
    testing::WriteFile(folder / "a.txt", "x\n");
    form_.AddInputEntries(folder.path().string(), {"a.txt"}, 1);
    std::filesystem::create_directory(folder / "out");
    form_.Text1.SetText(folder / "out");
    bool pressed_after = true;
    desktop_.AtHandOver(1, [&] {
        form_.Check1.UserClick();
        pressed_after = form_.Check1.checked();
    });
    form_.Check3.UserClick();
    EXPECT_FALSE(pressed_after);
    EXPECT_TRUE(desktop_.file_requests().empty());
    EXPECT_EQ(1, form_.List1.count());
}

} // namespace
} // namespace tarvel::ui
