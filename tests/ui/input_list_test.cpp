/*
 * Drives the form's list of input files through its button, with a scripted desktop standing in
 * for the file chooser. A test queues an answer, clicks Check1, and then reads the list and the
 * count in Frame1's caption, both up to date once the click returns. The cases cover order,
 * duplicates, folder separators, a cancelled chooser and a click during a run. After each test the
 * fixture checks that the dialog's memory is released and the button is up again.
 */
#include "support/form_test.h"
#include "support/temp_folder.h"
#include "ui/frm_main.h"
#include "ui/input_entry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tarvel::ui {
namespace {

// Expected entries are built with MakeInputEntry, so the tests don't spell out how an entry is
// laid out. Callers here pass the folder with its closing slash.
std::string Entry(const std::string& folder, const std::string& name) {
    return MakeInputEntry(folder, name);
}

class InputListTest : public testing::FormTest {
protected:
    void TearDown() override {
        // Runs after every test, so a cancel or a click during a run must also leave no dialog
        // memory behind and the button released.
        EXPECT_EQ(0u, dialog_platform_.memory().live_blocks());
        EXPECT_FALSE(form_.Check1.checked());
    }

    // One dialog that answers folder and names.
    void Browse(const std::string& folder, std::vector<std::string> names) {
        // The answer has to be queued before the click, because the click runs the whole dialog
        // before it returns.
        desktop_.ScriptFiles(platform::ChosenFiles{folder, std::move(names)});
        form_.Check1.UserClick();
    }
};

TEST_F(InputListTest, ChosenFilesBecomeSortedEntriesCountedInTheCaption) {
    Browse("/data", {"b.txt", "D.txt"});
    EXPECT_EQ("Input Files  [2]", form_.Frame1.caption());
    // The second answer is merged into the entries already there, not appended: a.txt goes to the
    // front, and D.txt from the first answer ends up between c.txt and E.txt because case is
    // ignored in the order.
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
    // The chooser starts in the process's current folder, not in the folder of the files chosen
    // before.
    EXPECT_EQ(std::filesystem::current_path().string(), request.initial_folder);
    EXPECT_EQ(form_.hWnd(), request.owner_window);
}

TEST_F(InputListTest, AFileListedAlreadyIsSkipped) {
    Browse("/data", {"a.txt"});
    Browse("/data", {"a.txt", "b.txt"});
    EXPECT_EQ("Input Files  [2]", form_.Frame1.caption());
    Browse("/data", {"b.txt"}); // nothing new: the caption is written with the same number
    EXPECT_EQ("Input Files  [2]", form_.Frame1.caption());
    EXPECT_EQ((std::vector<std::string>{Entry("/data/", "a.txt"), Entry("/data/", "b.txt")}),
              form_.List1.items());
}

// Paths equal but for letter case are one entry only when they name the same file, as on a file
// system that ignores case (a link stands in for that here); where case tells files apart, or
// nothing is there to tell, each chosen file is listed.
TEST_F(InputListTest, PathsDifferingInCaseAreOneEntryOnlyForTheSameFile) {
    // Each case makes its files, answers one or two choosers and compares the whole list. An empty
    // second list means that only one chooser is opened. In the last case A.TXT equals two entries
    // but for case, and is dropped because it is a link to one of them. That case also lists A.txt
    // before a.txt although a.txt was named first, whereas an entry from an earlier chooser stays
    // ahead of its equal from a later one.
    struct Case {
        const char* what;
        std::vector<std::string> files; // made in the folder; "link>target" makes a link
        std::string first_folder;
        std::vector<std::string> first;
        std::string second_folder;
        std::vector<std::string> second;
        std::vector<std::string> listed; // folder-relative paths, in list order
    };
    // clang-format off
    const Case cases[] = {
        {"two files, one chooser", {"Notes.txt", "notes.txt"}, "", {"Notes.txt", "notes.txt"},
         "", {}, {"Notes.txt", "notes.txt"}},
        {"two files, two choosers", {"Notes.txt", "notes.txt"}, "", {"notes.txt"}, "",
         {"Notes.txt"}, {"notes.txt", "Notes.txt"}},
        {"one file by two names", {"notes.txt", "Notes.txt>notes.txt"}, "", {"notes.txt"}, "",
         {"Notes.txt"}, {"notes.txt"}},
        {"one folder by two names", {"Data/a.txt", "data>Data"}, "Data", {"a.txt"}, "data",
         {"a.txt"}, {"Data/a.txt"}},
        {"nothing there", {}, "", {"gone.txt"}, "", {"Gone.txt", "gone.txt"},
         {"gone.txt", "Gone.txt"}},
        {"three spellings, two files", {"a.txt", "A.txt", "A.TXT>A.txt"}, "", {"a.txt", "A.txt"},
         "", {"A.TXT", "a.txt"}, {"A.txt", "a.txt"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The form is shared by all cases, so entries of the case before must go first, while the
        // files get a new folder each time.
        form_.List1.Clear();
        testing::TempFolder folder;
        for (const std::string& file : c.files) {
            const std::size_t arrow = file.find('>');
            if (arrow != std::string::npos) {
                // For "Notes.txt>notes.txt" this makes the link Notes.txt. The target stays
                // relative, so it is resolved from the folder that holds the link.
                std::filesystem::create_symlink(file.substr(arrow + 1),
                                                folder / file.substr(0, arrow));
                continue;
            }
            // "Data/a.txt" needs Data made first; for a name without a folder the parent exists
            // already and nothing happens.
            std::filesystem::create_directories(std::filesystem::path(folder / file).parent_path());
            testing::WriteFile(folder / file, file);
        }
        // Gives a folder without a closing slash, as the chooser answers it.
        const auto in = [&](const std::string& sub) {
            return sub.empty() ? folder.path().string() : folder / sub;
        };
        Browse(in(c.first_folder), c.first);
        if (!c.second.empty()) {
            Browse(in(c.second_folder), c.second);
        }
        std::vector<std::string> expected;
        for (const std::string& path : c.listed) {
            // "Data/a.txt" is cut at 4 into the folder "Data" and the name "a.txt"; "notes.txt"
            // has no slash and belongs to the folder itself.
            const std::size_t cut = path.rfind('/');
            const std::string sub = cut == std::string::npos ? "" : path.substr(0, cut);
            expected.push_back(
                Entry(in(sub) + "/", cut == std::string::npos ? path : path.substr(cut + 1)));
        }
        EXPECT_EQ(expected, form_.List1.items());
        EXPECT_EQ("Input Files  [" + std::to_string(expected.size()) + "]", form_.Frame1.caption());
    }
}

// The folder is part of what makes an entry a duplicate, so an equal file name alone doesn't drop
// the second one.
TEST_F(InputListTest, TheSameNameFromTwoFoldersGivesTwoEntries) {
    Browse("/one", {"a.txt"});
    Browse("/two", {"a.txt"});
    EXPECT_EQ((std::vector<std::string>{Entry("/one/", "a.txt"), Entry("/two/", "a.txt")}),
              form_.List1.items());
}

// The root already ends in a slash and must not become "//", while "/srv" needs one added.
TEST_F(InputListTest, TheFolderGetsExactlyOneSeparator) {
    Browse("/", {"x.txt", "y.txt"});
    Browse("/srv", {"z.txt"});
    EXPECT_EQ((std::vector<std::string>{Entry("/", "x.txt"), Entry("/", "y.txt"),
                                        Entry("/srv/", "z.txt")}),
              form_.List1.items());
}

TEST_F(InputListTest, ACancelLeavesTheListAndTheCaption) {
    Browse("/data", {"a.txt", "b.txt"});
    // Scripted directly, as Browse can only give an answer with files; nullopt is the cancel.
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
    // Starts as true, so the test also fails if the run never reaches the callback.
    bool pressed_after = true;
    desktop_.AtHandOver(1, [&] {
        form_.Check1.UserClick();
        pressed_after = form_.Check1.checked();
    });
    // Starts the run, which calls back into the form at the hand-over and is over when the click
    // returns.
    form_.Check3.UserClick();
    EXPECT_FALSE(pressed_after);
    EXPECT_TRUE(desktop_.file_requests().empty());
    EXPECT_EQ(1, form_.List1.count());
}

} // namespace
} // namespace tarvel::ui
