/*
 * Runs whole conversions through the main form and checks what they leave behind. A test lists
 * files with AddFile, puts the output folder into Text1 and presses Check3 through Start; it then
 * looks at the files on disk, the captions shown, the message boxes and last_run(). Anything meant
 * to happen during the run, such as a system call fault or an action at a hand-over to the
 * desktop, has to be set up before Start, since the run is over when Start returns. The last test
 * covers the text form of a list entry on its own.
 */
#include "support/bytes_equal.h"
#include "support/form_test.h"
#include "support/temp_folder.h"
#include "ui/frm_main.h"
#include "ui/input_entry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace tarvel::ui {
namespace {

using ::testing::ElementsAre;
using testing::Exists;
using ::testing::HasSubstr;
using testing::ReadFile;
using testing::WriteFile;

class RunTest : public testing::FormTest {
protected:
    // The folders are made here, after the member initialisers have set their paths.
    RunTest() {
        std::filesystem::create_directory(src_);
        std::filesystem::create_directory(out_);
        // Records each caption as it changes; after the run only the final one could still be read
        // from the label.
        form_.Label1.Changed.Connect([this] { captions_.push_back(form_.Label1.caption()); });
        // One time for the start of a run and one for its end.
        desktop_.ScriptTimes({"14:02:07", "14:02:09"});
    }

    // Writes a file into folder and lists it as "Browse For Files" would.
    void AddFile(const std::string& folder, const std::string& name, const std::string& bytes) {
        WriteFile(folder + "/" + name, bytes);
        form_.AddInputEntries(folder + "/", {name}, 1);
    }

    void Start() { form_.Check3.UserClick(); }

    // Must be declared before src_ and out_: members are initialised in declaration order, and
    // both paths are built from it.
    testing::TempFolder folder_;
    std::string src_ = folder_ / "src";
    std::string out_ = folder_ / "out";
    std::vector<std::string> captions_;
};

TEST_F(RunTest, GuardsStopTheRunQuietly) {
    struct Case {
        const char* what;
        bool with_entry;
        std::string folder;
    };
    // The last case names a file that exists by the time Start is called, because AddFile has just
    // written src/a.txt.
    const Case cases[] = {
        {"empty output folder", true, ""},
        {"empty list", false, out_},
        {"output folder removed since it was chosen", true, folder_ / "gone"},
        {"output folder is a file", true, folder_ / "src/a.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture is shared by all the cases, so without this the "empty list" case would
        // still hold the entry of the case before it.
        form_.List1.Clear();
        if (c.with_entry) {
            AddFile(src_, "a.txt", "x\n");
        }
        form_.Text1.SetText(c.folder);
        Start();
        EXPECT_FALSE(form_.Check3.checked());
        // captions_ is not cleared between cases, so this also says that no earlier case has
        // touched the status.
        EXPECT_TRUE(captions_.empty());
        EXPECT_EQ(kStatusReady, form_.Label1.caption());
        EXPECT_TRUE(desktop_.messages().empty());
        EXPECT_EQ(0, desktop_.hand_overs());
        EXPECT_FALSE(Exists(out_ + "/a.txt"));
    }
}

TEST_F(RunTest, StatusCountsTheEntriesAndTheMessageGivesBothTimes) {
    std::vector<std::string> expected;
    for (int i = 1; i <= 12; ++i) {
        AddFile(src_, "f" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".txt", "a\nb\n");
        expected.push_back(" Status:  Re-writing file # " + std::to_string(i) + "...");
    }
    // The return to the ready text is a change of its own, so 12 entries give 13 captions.
    expected.push_back(" Status:  Ready...");
    form_.Text1.SetText(out_);
    Start();
    EXPECT_EQ(expected, captions_);
    EXPECT_THAT(desktop_.messages(),
                ElementsAre("Done!  Duration:  14:02:07 - 14:02:09\n12 converted, 0 failed"));
    EXPECT_FALSE(form_.Check3.checked());
    EXPECT_EQ(13, desktop_.hand_overs()); // one per entry and one before the message
    EXPECT_EQ("a\r\nb\r\n", ReadFile(out_ + "/f12.txt"));
}

TEST_F(RunTest, ARunAcrossMidnightShowsTheTimesAsTheyCame) {
    // These times take the place of the pair set in the constructor. The end is earlier in the day
    // than the start, and the message shows both without working out a difference.
    desktop_.ScriptTimes({"23:59:59", "00:00:01"});
    AddFile(src_, "a.txt", "x");
    form_.Text1.SetText(out_);
    Start();
    EXPECT_THAT(desktop_.messages(),
                ElementsAre("Done!  Duration:  23:59:59 - 00:00:01\n1 converted, 0 failed"));
}

// The expected order ignores case: by byte value 'C' (67) would come before 'a' (97).
TEST_F(RunTest, EntriesRunInTheListsOrderNotTheOrderAdded) {
    AddFile(src_, "b.txt", "x");
    AddFile(src_, "C.txt", "x");
    AddFile(src_, "a.txt", "x");
    std::vector<std::string> order;
    // At a hand-over the caption already names the entry coming up, so it tells which list item is
    // being run. The hand-over before the message finds the ready text and is left out.
    desktop_.EveryHandOver([&] {
        if (form_.Label1.caption() != kStatusReady) {
            // The text before the number, " Status:  Re-writing file # ", is 28 characters long,
            // and stoi stops at the dots after it. Numbers start at 1 and list items at 0: "1..."
            // gives item 0.
            const auto index = std::stoi(form_.Label1.caption().substr(28)) - 1;
            order.push_back(SplitInputEntry(form_.List1.item(index))->name);
        }
    });
    form_.Text1.SetText(out_);
    Start();
    EXPECT_THAT(order, ElementsAre("a.txt", "b.txt", "C.txt"));
}

// Both inputs mix the two line endings, so each output shows its direction in full: the "\r\n"
// already in a.txt is not doubled, and b.txt loses its only '\r'.
TEST_F(RunTest, TheDirectionIsReadAnewForEachEntry) {
    AddFile(src_, "a.txt", "1\r\n2\n");
    AddFile(src_, "b.txt", "1\r\n2\n");
    desktop_.AtHandOver(2, [&] { form_.Option2.SetValue(true); }); // as entry 2 comes up
    form_.Text1.SetText(out_);
    Start();
    EXPECT_FALSE(form_.Option1.value());
    EXPECT_EQ("1\r\n2\r\n", ReadFile(out_ + "/a.txt"));
    EXPECT_EQ("1\n2\n", ReadFile(out_ + "/b.txt"));
}

TEST_F(RunTest, TheOutputFolderGetsOneSeparator) {
    AddFile(src_, "a.txt", "x\n");
    for (const std::string& text : {out_, out_ + "/"}) {
        SCOPED_TRACE(text);
        // Without this the second pass could succeed on the file left by the first. In the first
        // pass there is nothing to remove, which is no error.
        std::filesystem::remove(out_ + "/a.txt");
        form_.Text1.SetText(text);
        Start();
        EXPECT_EQ("x\r\n", ReadFile(out_ + "/a.txt"));
    }
    EXPECT_EQ(out_ + "/", form_.Text1.text()); // the box itself is left as it was
}

// An entry is one string in which a gap of spaces parts the name from the path, so a name with a
// long run of spaces of its own could be cut in the wrong place.
TEST_F(RunTest, ANameHoldingFortySpacesIsReadAndWrittenUnderItsOwnName) {
    const std::string name = "x" + std::string(40, ' ') + "y.txt";
    AddFile(src_, name, "1\n");
    form_.Text1.SetText(out_);
    Start();
    EXPECT_TRUE(form_.last_run().failures.empty());
    EXPECT_EQ("1\r\n", ReadFile(out_ + "/" + name));
}

// A failed entry never stops the run: the others are converted, the message lists it, and no
// input is written.
TEST_F(RunTest, FailedEntriesAreListedAndTheOthersConverted) {
    AddFile(src_, "a.txt", "a\n");
    AddFile(src_, "c.txt", "c\n");
    form_.AddInputEntries(src_ + "/", {"b.txt"}, 1); // never written: missing
    // A folder listed as if it were a file fails when it is opened, and like the missing b.txt it
    // must leave nothing in the output folder.
    std::filesystem::create_directory(src_ + "/d.dir");
    form_.AddInputEntries(src_ + "/", {"d.dir"}, 1);
    form_.Text1.SetText(out_);
    Start();

    ASSERT_EQ(1u, desktop_.messages().size());
    EXPECT_EQ("Done!  Duration:  14:02:07 - 14:02:09\n2 converted, 2 failed",
              desktop_.boxes()[0].text);
    EXPECT_EQ("2 files were not converted:\nIn " + src_ +
                  "/:\n"
                  "  b.txt: cannot open: No such file or directory\n"
                  "  d.dir: cannot open: Is a directory",
              desktop_.boxes()[0].details);
    EXPECT_TRUE(desktop_.boxes()[0].warning);
    EXPECT_EQ("a\r\n", ReadFile(out_ + "/a.txt"));
    EXPECT_EQ("c\r\n", ReadFile(out_ + "/c.txt"));
    EXPECT_FALSE(Exists(out_ + "/b.txt"));
    EXPECT_FALSE(Exists(out_ + "/d.dir"));
    EXPECT_EQ("a\n", ReadFile(src_ + "/a.txt"));
    EXPECT_EQ(2, form_.last_run().converted);
}

// The message names a file holding a NUL byte after its first line, and never a plain one; both
// are converted.
TEST_F(RunTest, TheMessageNamesTheFilesThatLookBinary) {
    AddFile(src_, "a.txt", "a\r\n");
    // The length is given because a string built from the bare literal would end at the NUL.
    AddFile(src_, "b.dat", std::string("b\0\n", 3));
    // The NUL is the very last byte, after 500,000 others, so a look at the beginning of the file
    // alone would miss it.
    AddFile(src_, "c.txt", std::string(500'000, 'c') + '\0');
    AddFile(src_, "d.txt", "d\n");
    form_.Text1.SetText(out_);
    Start();
    ASSERT_EQ(1u, desktop_.messages().size());
    EXPECT_EQ("Done!  Duration:  14:02:07 - 14:02:09\n4 converted, 0 failed, 2 look binary\n\n"
              "2 files look binary (contain NUL bytes); converted anyway:\nIn " +
                  src_ + "/:\n  b.dat\n  c.txt",
              desktop_.messages()[0]);
    EXPECT_FALSE(desktop_.boxes()[0].warning);
    // The NUL is copied as it is and only the '\n' grows: 3 bytes become 4.
    EXPECT_EQ(std::string("b\0\r\n", 4), ReadFile(out_ + "/b.dat"));
    EXPECT_EQ(4, form_.last_run().converted);
}

TEST_F(RunTest, AnOutputFolderThatCannotBeWrittenFailsEachEntry) {
    AddFile(src_, "a.txt", "a\n");
    AddFile(src_, "b.txt", "b\n");
    // The fault has to outlast the first call it hits, as both entries are expected to fail on it.
    calls_.AddFault({testing::Call::kOpenat, 1, EROFS, out_, true});
    form_.Text1.SetText(out_);
    Start();
    ASSERT_EQ(2u, form_.last_run().failures.size());
    EXPECT_EQ("a.txt: cannot create '" + out_ + "/a.txt': Read-only file system",
              form_.last_run().failures[0].Line());
    EXPECT_THAT(desktop_.messages().at(0), HasSubstr("2 files were not converted:"));
    EXPECT_EQ("a\n", ReadFile(src_ + "/a.txt"));
}

TEST_F(RunTest, AWriteFailingHalfWayLeavesNoPartialOutput) {
    AddFile(src_, "a.txt", "a\n");
    // Each '\n' becomes two bytes, so the output is 6,000,000 bytes long and takes more than one
    // write. Counted over the run, write 1 is a.txt and writes 2 and 3 are b.txt; c.txt comes
    // after the fault and must still be converted.
    AddFile(src_, "b.txt", std::string(3'000'000, '\n'));
    AddFile(src_, "c.txt", "c\n");
    // a.txt takes one write; b.txt's second one fails.
    calls_.AddFault({testing::Call::kPwrite, 3, ENOSPC, out_});
    form_.Text1.SetText(out_);
    Start();
    ASSERT_EQ(1u, form_.last_run().failures.size());
    EXPECT_EQ("b.txt: cannot write '" + out_ + "/b.txt': No space left on device",
              form_.last_run().failures[0].Line());
    EXPECT_FALSE(Exists(out_ + "/b.txt"));
    EXPECT_EQ("a\r\n", ReadFile(out_ + "/a.txt"));
    EXPECT_EQ("c\r\n", ReadFile(out_ + "/c.txt"));
    EXPECT_EQ(std::string(3'000'000, '\n'), ReadFile(src_ + "/b.txt"));
}

TEST_F(RunTest, TheInputFolderAsOutputFolderNeverWritesAnInput) {
    AddFile(src_, "a.txt", "a\n");
    // The link leads to the input folder under another path, so comparing path texts would not
    // reveal that output and input are the same file.
    ASSERT_EQ(0, symlink(src_.c_str(), (folder_ / "link").c_str()));
    for (const std::string& text : {src_, folder_ / "link"}) {
        SCOPED_TRACE(text);
        form_.Text1.SetText(text);
        Start();
        ASSERT_EQ(1u, form_.last_run().failures.size());
        EXPECT_THAT(form_.last_run().failures[0].Line(), HasSubstr("it is the input file itself"));
        EXPECT_EQ("a\n", ReadFile(src_ + "/a.txt"));
    }
}

TEST_F(RunTest, TwoEntriesNeverWriteTheSameOutput) {
    std::filesystem::create_directory(folder_ / "other");
    // An entry before the two: the output written first is not the one they share.
    AddFile(src_, "0.txt", "zero\n");
    AddFile(src_, "a.txt", "first\n");
    AddFile(folder_ / "other", "a.txt", "second\n");
    form_.Text1.SetText(out_);
    Start();
    // The entry that comes second fails; it does not replace what the first one wrote.
    ASSERT_EQ(1u, form_.last_run().failures.size());
    EXPECT_THAT(form_.last_run().failures[0].Line(),
                HasSubstr("another entry of this run has been written there"));
    // The list order decides which one is written: "/other/" sorts before "/src/".
    EXPECT_EQ("second\r\n", ReadFile(out_ + "/a.txt"));
    EXPECT_EQ("zero\r\n", ReadFile(out_ + "/0.txt"));
}

TEST_F(RunTest, AnOutputNeverOverwritesTheInputOfAnotherEntry) {
    // b.txt in the output folder is an input too; converting the other b.txt would destroy it.
    AddFile(src_, "b.txt", "from src\n");
    AddFile(out_, "b.txt", "in out\n");
    form_.Text1.SetText(out_);
    Start();
    EXPECT_EQ("in out\n", ReadFile(out_ + "/b.txt"));
    EXPECT_EQ("from src\n", ReadFile(src_ + "/b.txt"));
    // Both entries fail, for different reasons: the one from src would overwrite an input of this
    // run, and the one already in the output folder would be written onto itself.
    EXPECT_EQ(2u, form_.last_run().failures.size());
}

TEST_F(RunTest, ASecondStartDuringARunStartsNothing) {
    AddFile(src_, "a.txt", "a\n");
    AddFile(src_, "b.txt", "b\n");
    // The clicks arrive while the first entry is coming up. The first would normally release the
    // pressed button; the second makes sure that a further click has no effect either.
    desktop_.AtHandOver(1, [&] {
        form_.Check3.UserClick();
        EXPECT_TRUE(form_.Check3.checked()); // stays pressed
        form_.Check3.UserClick();
    });
    form_.Text1.SetText(out_);
    Start();
    EXPECT_EQ(1u, desktop_.messages().size());
    // Two entries and one before the message; a second run would have added more.
    EXPECT_EQ(3, desktop_.hand_overs());
    EXPECT_FALSE(form_.Check3.checked());
}

TEST_F(RunTest, EntriesRemovedDuringTheRunAreNotRead) {
    AddFile(src_, "a.txt", "a\n");
    AddFile(src_, "b.txt", "b\n");
    // The first hand-over comes before the entry is read from the list, so even a.txt is gone by
    // then. The run still ends with its message, and the removed entries do not count as failures.
    desktop_.AtHandOver(1, [&] { form_.List1.Clear(); });
    form_.Text1.SetText(out_);
    Start();
    EXPECT_FALSE(Exists(out_ + "/a.txt"));
    EXPECT_FALSE(Exists(out_ + "/b.txt"));
    EXPECT_EQ(1u, desktop_.messages().size());
    EXPECT_TRUE(form_.last_run().failures.empty());
}

TEST_F(RunTest, ClosingTheWindowStopsTheRunAndRemovesTheIncompleteOutput) {
    AddFile(src_, "a.txt", "a\n");
    AddFile(src_, "b.txt", std::string(1'000'000, '\n'));
    AddFile(src_, "c.txt", "c\n");
    // Hand-overs 1 and 2 announce a.txt and b.txt. The third falls inside b.txt because a million
    // line ends are enough work for the run to hand over again before the file is finished.
    desktop_.AtHandOver(3, [&] { desktop_.RequestQuit(); }); // inside b.txt
    form_.Text1.SetText(out_);
    Start();
    EXPECT_EQ("a\r\n", ReadFile(out_ + "/a.txt"));
    EXPECT_FALSE(Exists(out_ + "/b.txt"));
    EXPECT_FALSE(Exists(out_ + "/c.txt"));
    // A stopped run ends without a message; last_run() is where the stop can be seen. The finished
    // a.txt is kept.
    EXPECT_TRUE(desktop_.messages().empty());
    EXPECT_TRUE(form_.last_run().stopped);
    EXPECT_FALSE(form_.running());
}

TEST(InputEntryTest, SplitsAtTheGapAfterWhichThePathEndsInTheName) {
    struct Case {
        std::string name;
        std::string folder;
    };
    // The names and folders hold runs of spaces that could pass for the gap: inside the name,
    // inside the folder, at the end of the name, or as the whole name. For "a.txt" in "/data/" the
    // split must give back "a.txt" and "/data/a.txt".
    const Case cases[] = {
        {"a.txt", "/data/"},
        {"a" + std::string(40, ' ') + "b", "/data/"},
        {"a" + std::string(45, ' ') + "b", "/da" + std::string(40, ' ') + "ta/"},
        {"trailing ", "/data/"},
        {" ", "/"},
        {std::string(40, ' '), "/x/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("[" + c.name + "] in [" + c.folder + "]");
        const auto parts = SplitInputEntry(MakeInputEntry(c.folder, c.name));
        ASSERT_TRUE(parts.has_value());
        EXPECT_EQ(c.name, parts->name);
        EXPECT_EQ(c.folder + c.name, parts->path);
    }
    // Single spaces do not make a gap, so the result is empty and callers have to check it before
    // use.
    EXPECT_FALSE(SplitInputEntry("no gap here").has_value());
}

} // namespace
} // namespace tarvel::ui
