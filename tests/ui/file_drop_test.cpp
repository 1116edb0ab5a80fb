// Files dropped on List1 become the entries "Browse For Files" would add for them.

#include "support/form_test.h"
#include "support/temp_folder.h"
#include "ui/frm_main.h"
#include "ui/input_entry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace tarvel::ui {
namespace {

using testing::WriteFile;

// Each test gets the same two folders afresh: src holds a.txt, B.txt, c.txt and an empty sub,
// other holds a second a.txt. The shared name makes two entries that differ by folder alone.
class FileDropTest : public testing::FormTest {
protected:
    FileDropTest() {
        std::filesystem::create_directory(src_);
        std::filesystem::create_directory(other_);
        std::filesystem::create_directory(src_ + "/sub");
        // The capital B matters to the order checks: by byte value B.txt would come before a.txt,
        // but the list is expected to put a.txt first.
        for (const char* name : {"a.txt", "B.txt", "c.txt"}) {
            WriteFile(src_ + "/" + name, "x\n");
        }
        WriteFile(other_ + "/a.txt", "y\n");
    }

    // Must stay declared ahead of src_ and other_, whose initialisers use it, since members are
    // initialised in declaration order.
    testing::TempFolder folder_;
    std::string src_ = folder_ / "src";
    std::string other_ = folder_ / "other";
};

// A folder among them is walked apart, its files listed later (folder_drop_test.cpp).
TEST_F(FileDropTest, DroppedFilesAreListedAtOnceAsBrowseListsThem) {
    ASSERT_EQ(0, symlink((src_ + "/c.txt").c_str(), (src_ + "/link-to-c").c_str()));
    struct Case {
        const char* what;
        std::vector<std::string> dropped;
        std::vector<std::string> listed; // the names listed, all in src_
    };
    const Case cases[] = {
        {"two files and a folder",
         {src_ + "/c.txt", src_ + "/sub", src_ + "/a.txt"},
         {"a.txt", "c.txt"}},
        {"a path that names nothing, a relative one", {src_ + "/gone.txt", "a.txt", ""}, {}},
        {"a link to a file is listed under its own name", {src_ + "/link-to-c"}, {"link-to-c"}},
        {"the same file twice", {src_ + "/B.txt", src_ + "/B.txt"}, {"B.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one form, so the list is emptied and the caption brought back to the new
        // count first; the case that lists nothing still expects [0].
        form_.List1.Clear();
        form_.ShowInputCount();
        form_.List1_DropFiles(c.dropped);
        std::vector<std::string> expected;
        for (const std::string& name : c.listed) {
            expected.push_back(MakeInputEntry(src_ + "/", name));
        }
        EXPECT_EQ(expected, form_.List1.items());
        EXPECT_EQ("Input Files  [" + std::to_string(c.listed.size()) + "]", form_.Frame1.caption());
    }
    EXPECT_TRUE(desktop_.file_requests().empty());
    EXPECT_TRUE(desktop_.messages().empty());
}

TEST_F(FileDropTest, ADropFromTwoFoldersMixesIntoTheSortedListWithoutDuplicates) {
    form_.AddInputEntries(src_, {"B.txt"}, 1);
    form_.List1_DropFiles({other_ + "/a.txt", src_ + "/B.txt", src_ + "/a.txt"});
    // Three paths are dropped on a list of one, but B.txt is already there, so the total is 1 + 2
    // = 3.
    EXPECT_EQ((std::vector<std::string>{MakeInputEntry(other_ + "/", "a.txt"),
                                        MakeInputEntry(src_ + "/", "a.txt"),
                                        MakeInputEntry(src_ + "/", "B.txt")}),
              form_.List1.items());
    EXPECT_EQ("Input Files  [3]", form_.Frame1.caption());
}

TEST_F(FileDropTest, ADropDuringARunAddsNothing) {
    std::filesystem::create_directory(folder_ / "out");
    form_.AddInputEntries(src_, {"a.txt"}, 1);
    form_.Text1.SetText(folder_ / "out");
    // Stays -1 if the callback never runs, so the check for 1 below also proves that the drop took
    // place.
    std::int64_t count_after_drop = -1;
    desktop_.AtHandOver(1, [&] {
        form_.List1_DropFiles({src_ + "/B.txt", src_ + "/c.txt"});
        count_after_drop = form_.List1.count();
    });
    form_.Check3.UserClick();
    EXPECT_EQ(1, count_after_drop);
    // Counted again after the run, so a drop merely put off until the end would show as well.
    EXPECT_EQ(1, form_.List1.count());
    EXPECT_EQ(1, form_.last_run().converted);
    EXPECT_FALSE(testing::Exists(folder_ / "out/c.txt"));
}

} // namespace
} // namespace tarvel::ui
