// On Windows a folder dropped on List1 stands for its files as on Linux: walked by -r's rules
// over the Win32 API, each named by its path under the folder's parent with '\' between names,
// and "Start" writes each to that path under the output folder.

#include "dialogs/dialog_platform.h"
#include "files/file_access.h"
#include "files/windows/system_calls.h"
#include "support/fake_desktop.h"
#include "support/temp_folder.h"
#include "ui/folder_entries.h"
#include "ui/frm_main.h"
#include "ui/input_entry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvel::ui {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;

struct TreeCase {
    const char* name;
    // Files under the dropped folder "proj", '\' between names; each holds its own name.
    std::vector<std::string> files;
    // Of those files and their folders, the ones marked hidden.
    std::vector<std::string> hidden;
    // The entries listed, as paths under proj's parent.
    std::vector<std::string> listed;
};

class WindowsFolderDropTest : public ::testing::TestWithParam<TreeCase> {
protected:
    void TearDown() override { EXPECT_TRUE(desktop_.script_used_up()); }

    testing::TempFolder folder_;
    files::WindowsSystemCalls calls_;
    testing::FakeDesktop desktop_;
    files::FileAccess files_{calls_};
    dialogs::DialogPlatform dialog_platform_{desktop_};
    std::unique_ptr<FrmMain> form_ =
        std::make_unique<FrmMain>(FormServices{desktop_, files_, dialog_platform_.services()});
};

TEST_P(WindowsFolderDropTest, TheFolderListsItsFilesAndStartCopiesThemToTheirPaths) {
    const TreeCase& c = GetParam();
    const std::string parent = folder_.path().string() + "\\";
    const std::string proj = parent + "proj";
    for (const std::string& file : c.files) {
        fs::create_directories(fs::path(proj + "\\" + file).parent_path());
        WriteFile(proj + "\\" + file, file + "\n");
    }
    for (const std::string& hidden : c.hidden) {
        ASSERT_NE(
            0, SetFileAttributesW(fs::path(proj + "\\" + hidden).c_str(), FILE_ATTRIBUTE_HIDDEN));
    }
    form_->List1_DropFiles({proj});
    ASSERT_TRUE(desktop_.RunPostedUntil([&] { return !form_->adding_folders(); }));
    std::vector<std::string> expected;
    for (const std::string& name : c.listed) {
        expected.push_back(MakeInputEntry(parent, name));
    }
    EXPECT_THAT(form_->List1.items(), ::testing::UnorderedElementsAreArray(expected));
    EXPECT_EQ("Input Files  [" + std::to_string(c.listed.size()) + "]", form_->Frame1.caption());

    const std::string out = parent + "out";
    fs::create_directories(out);
    form_->Text1.SetText(out);
    form_->Check3.UserClick();
    ASSERT_FALSE(desktop_.messages().empty());
    EXPECT_THAT(desktop_.messages().back(),
                ::testing::HasSubstr(std::to_string(c.listed.size()) + " converted, 0 failed"));
    for (const std::string& name : c.listed) {
        SCOPED_TRACE(name);
        EXPECT_EQ(name.substr(std::string("proj\\").size()) + "\r\n", ReadFile(out + "\\" + name));
    }
    // What the walk passed over was not copied.
    for (const std::string& file : c.files) {
        if (std::find(c.listed.begin(), c.listed.end(), "proj\\" + file) == c.listed.end()) {
            EXPECT_FALSE(fs::exists(out + "\\proj\\" + file)) << file;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Trees, WindowsFolderDropTest,
    ::testing::Values(
        TreeCase{"NestedFolders",
                 {"top.txt", "sub\\deep\\d.txt", "sub\\s.txt"},
                 {},
                 {"proj\\sub\\deep\\d.txt", "proj\\sub\\s.txt", "proj\\top.txt"}},
        TreeCase{"SameNamesInDifferentFolders",
                 {"a\\x.txt", "b\\x.txt", "x.txt"},
                 {},
                 {"proj\\a\\x.txt", "proj\\b\\x.txt", "proj\\x.txt"}},
        TreeCase{"AGitFolderIsPassedOver", {".git\\config", "src\\m.c"}, {}, {"proj\\src\\m.c"}},
        TreeCase{"HiddenFilesAndFoldersAreFiles",
                 {".hidden.txt", "h\\inner.txt", "shown.txt"},
                 {".hidden.txt", "h"},
                 {"proj\\.hidden.txt", "proj\\h\\inner.txt", "proj\\shown.txt"}}),
    [](const ::testing::TestParamInfo<TreeCase>& row) { return std::string(row.param.name); });

// A walk asked to stop opens no folder more: what it answers names the folder it could not
// open, and no file.
TEST(WindowsDroppedFolderTest, AStoppedWalkOpensNoFolder) {
    testing::TempFolder folder;
    const std::string proj = folder.path().string() + "\\proj";
    fs::create_directories(proj + "\\sub");
    WriteFile(proj + "\\sub\\a.txt", "a\n");
    files::WindowsSystemCalls calls;
    const std::function<bool()> stopped = [] { return true; };
    const FolderListing listing = ListDroppedFolder(calls, proj, "", stopped);
    EXPECT_TRUE(listing.files.empty());
    ASSERT_EQ(1U, listing.failures.size());
    EXPECT_EQ(proj, listing.failures[0].input_path);
}

// Only an absolute path is walked: a drive's or a share's; a relative one lists nothing.
TEST(WindowsDroppedFolderTest, OnlyAnAbsolutePathIsWalked) {
    testing::TempFolder folder;
    const std::string proj = folder.path().string() + "\\proj";
    fs::create_directories(proj);
    WriteFile(proj + "\\a.txt", "a\n");
    files::WindowsSystemCalls calls;
    const std::function<bool()> going = [] { return false; };
    EXPECT_EQ(1U, ListDroppedFolder(calls, proj, "", going).files.size());
    for (const char* relative : {"proj", "\\proj", "C:proj"}) {
        SCOPED_TRACE(relative);
        const FolderListing listing = ListDroppedFolder(calls, relative, "", going);
        EXPECT_TRUE(listing.files.empty());
        EXPECT_TRUE(listing.failures.empty());
    }
}

} // namespace
} // namespace tarvel::ui
