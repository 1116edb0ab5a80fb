/*
 * Checks the folder chooser's wrapper from its small parts up to whole calls. The flag, structure
 * and text helpers are tested alone on plain values, then BrowseForFolder runs against a fake
 * desktop that gives scripted answers. The fixture's memory, shell and dialogs share that desktop,
 * so a test can look at the memory blocks while the chooser is open, and at the recorded request
 * afterwards. Each scripted answer has to be queued before the call that uses it, and each
 * BrowseForFolder call is followed by a check for leaks, misuse and unused answers.
 */
#include "dialogs/folder_browser.h"
#include "support/bytes_equal.h"
#include "support/call_recorder.h"
#include "support/fake_desktop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::dialogs {
namespace {

using platform::CommonDialogs;
using platform::GlobalMemory;
using platform::MAX_PATH;
using platform::Shell;
using ::testing::ElementsAreArray;
using testing::FakeDesktop;
using ::testing::IsEmpty;

constexpr std::string_view kTitle = "Select a Folder...";

using testing::AsBytes;

class FolderBrowserTest : public ::testing::Test {
protected:
    // After every call: nothing left allocated, nothing misused, nothing freed while locked.
    void ExpectClean() {
        EXPECT_EQ(0u, memory_.live_blocks());
        EXPECT_EQ(0u, memory_.freed_while_locked());
        EXPECT_EQ(0u, shell_.live_id_lists());
        EXPECT_THAT(recorder_.misuses(), IsEmpty());
        // An answer still queued here means the call never opened the chooser, and the next case
        // would get it instead of its own.
        EXPECT_TRUE(desktop_.script_used_up());
    }

    // The answer is queued first because the chooser takes it during the call; nullopt stands for
    // a cancel.
    std::string Browse(std::optional<std::string> answer) {
        desktop_.ScriptFolder(std::move(answer));
        return BrowseForFolder(0x0000'0A0B, std::string(kTitle), false, false, services_);
    }

    // Members are built in this order, and the later ones take references to the earlier ones, so
    // memory_ and desktop_ must stay in front.
    GlobalMemory memory_;
    FakeDesktop desktop_;
    Shell shell_{memory_, desktop_};
    CommonDialogs common_dialogs_{memory_, desktop_};
    testing::CallRecorder recorder_{memory_, shell_, common_dialogs_};
    DialogServices services_{memory_, shell_, common_dialogs_};
};

// The two choices set separate bits: restricting gives 0x3, files add 0x4000, and both together
// give 0x4003.
TEST(BrowseFlagsTest, RestrictsUnlessUnrestrictedAndAddsFilesOnRequest) {
    const struct {
        bool unrestricted;
        bool include_files;
        std::uint32_t flags;
    } cases[] = {
        {true, false, 0x0}, {false, false, 0x3}, {true, true, 0x4000}, {false, true, 0x4003}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.unrestricted << c.include_files);
        EXPECT_EQ(c.flags, BrowseFlags(c.unrestricted, c.include_files));
    }
}

TEST(BrowseInfoTest, InitClearsAllBytesAndFillWritesOnlyOwnerTitleAndFlags) {
    BrowseInfoBuffer buffer;
    buffer.fill(0xEE);
    InitBrowseInfo(buffer);
    EXPECT_THAT(buffer, ::testing::Each(0));

    // Filled again so that a field written as zero would show up against the 0xEE bytes. The
    // values have four different bytes each, which pins the order down: 0x11223344 must land as 44
    // 33 22 11.
    buffer.fill(0xEE);
    FillBrowseInfo(buffer, 0x1122'3344, 0x5566'7788, 0x99AA'BBCC);
    EXPECT_THAT(buffer, ElementsAreArray<std::uint8_t>({
                            0x44, 0x33, 0x22, 0x11, // hwndOwner
                            0xEE, 0xEE, 0xEE, 0xEE, // pidlRoot
                            0xEE, 0xEE, 0xEE, 0xEE, // pszDisplayName
                            0x88, 0x77, 0x66, 0x55, // lpszTitle
                            0xCC, 0xBB, 0xAA, 0x99, // ulFlags
                            0xEE, 0xEE, 0xEE, 0xEE, // lpfn
                            0xEE, 0xEE, 0xEE, 0xEE, // lParam
                            0xEE, 0xEE, 0xEE, 0xEE, // iImage
                        }));
}

TEST(TextBeforeNulTest, TakesTheBytesBeforeTheFirstNul) {
    const struct {
        std::string_view buffer;
        std::string text;
    } cases[] = {
        {std::string_view("C:\\Work\0   ", 11), "C:\\Work"},
        {std::string_view("/a\0b\0", 5), "/a"},
        {std::string_view("\0   ", 4), ""},
        {"    ", ""}, // no NUL at all
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.buffer));
        EXPECT_EQ(c.text, TextBeforeNul(AsBytes(c.buffer)));
    }
}

TEST_F(FolderBrowserTest, TitleBlockHoldsTheTitleAndOneNulWhileTheChooserIsOpen) {
    const struct {
        std::string_view title;
        // The title has 18 characters, so its block takes 19 bytes with the NUL; an empty title
        // still needs one byte.
        std::uint32_t block_size;
    } cases[] = {{kTitle, 19}, {"", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.title));
        // The checks in the callback count only if it runs, so a chooser that never opened must
        // fail the test.
        bool looked = false;
        desktop_.WhileChoosingFolder([&] {
            looked = true;
            const std::vector<platform::BlockInfo> blocks = memory_.blocks();
            ASSERT_EQ(1u, blocks.size());
            EXPECT_EQ(c.block_size, blocks[0].size);
            EXPECT_EQ(c.block_size, memory_.GlobalSize(blocks[0].handle));
            // The block stays locked while the chooser reads the title through its address;
            // ExpectClean then requires that it was unlocked before being freed.
            EXPECT_EQ(1u, blocks[0].lock_count);
            const std::span<const std::uint8_t> bytes =
                memory_.Bytes(blocks[0].address, blocks[0].size);
            EXPECT_EQ(std::string(c.title) + '\0', std::string(bytes.begin(), bytes.end()));
        });
        desktop_.ScriptFolder(std::nullopt);
        EXPECT_EQ("", BrowseForFolder(0x0000'0A0B, std::string(c.title), false, false, services_));
        EXPECT_TRUE(looked);
        EXPECT_EQ(std::string(c.title), desktop_.folder_requests().back().title);
        EXPECT_EQ(0x0000'0A0Bu, desktop_.folder_requests().back().owner_window);
        ExpectClean();
    }
}

TEST_F(FolderBrowserTest, FlagsReachTheChooser) {
    const struct {
        bool unrestricted;
        bool include_files;
        std::uint32_t flags;
    } cases[] = {
        {true, false, 0x0}, {false, false, 0x3}, {true, true, 0x4000}, {false, true, 0x4003}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.unrestricted << c.include_files);
        desktop_.ScriptFolder("/home/me");
        EXPECT_EQ("/home/me", BrowseForFolder(7, std::string(kTitle), c.unrestricted,
                                              c.include_files, services_));
        EXPECT_EQ(c.flags, desktop_.folder_requests().back().flags);
        EXPECT_EQ(7u, desktop_.folder_requests().back().owner_window);
        ExpectClean();
    }
}

TEST_F(FolderBrowserTest, AnswersThePathExactlyAsChosen) {
    // With its NUL this path fills MAX_PATH exactly. One more character must give an empty answer,
    // not a shortened path that names another folder.
    const std::string longest(MAX_PATH - 1, 'p');
    const struct {
        const char* what;
        std::optional<std::string> chosen;
        std::string answer;
    } cases[] = {
        {"a folder", "/home/me/Work", "/home/me/Work"},
        {"a Windows folder", "C:\\Work", "C:\\Work"},
        {"a folder with a separator at its end", "/home/me/Work/", "/home/me/Work/"},
        {"the root", "/", "/"},
        {"a Windows root", "C:\\", "C:\\"},
        {"a location without a file-system path", "", ""},
        {"a cancel", std::nullopt, ""},
        {"the longest path that fits", longest, longest},
        {"a path too long for MAX_PATH", longest + "p", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.answer, Browse(c.chosen));
        ExpectClean();
    }
    // Every case reached the chooser exactly once, so the empty answers come from what was chosen
    // and not from a call that gave up early.
    EXPECT_EQ(std::size(cases), desktop_.folder_requests().size());
}

TEST_F(FolderBrowserTest, TitleTooLargeForMemoryShowsNothing) {
    const std::string title(GlobalMemory::kMaxBlockBytes, 't'); // one more with its NUL
    EXPECT_EQ("", BrowseForFolder(0, title, false, false, services_));
    // No answer is scripted, since the call must end before the chooser opens.
    EXPECT_THAT(desktop_.folder_requests(), IsEmpty());
    ExpectClean();
}

} // namespace
} // namespace tarvel::dialogs
