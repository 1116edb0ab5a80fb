/*
 * Checks folder browsing through the shell against a scripted desktop: a request structure goes in
 * as raw bytes, the desktop records what the chooser was asked to show, and the shell answers an
 * id list that is later turned into a path and freed. A test scripts the desktop's answer first,
 * then browses, then reads the path, and frees the list last. The shell and the memory share one
 * world per test, each with its own recorder, so a test can tell which of the two noted a misuse.
 * Correct use ends with a check that nothing was recorded or left over, while the table of misuses
 * expects exactly one shell record per row.
 */
#include "platform/shell.h"
#include "support/call_recorder.h"
#include "support/fake_desktop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::platform {
namespace {

using testing::FakeDesktop;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using BrowseInfo = std::array<std::uint8_t, kBrowseInfoSize>;

// The structure starts as zeros, so the root, display-name and callback fields stay 0. That
// matters because the misuse rows below show the shell refusing a nonzero value in them.
BrowseInfo MakeBrowseInfo(std::uint32_t owner, std::uint32_t title, std::uint32_t flags) {
    BrowseInfo info{};
    StoreUint32Le(info, kBrowseInfoHwndOwner, owner);
    StoreUint32Le(info, kBrowseInfoLpszTitle, title);
    StoreUint32Le(info, kBrowseInfoUlFlags, flags);
    return info;
}

// The length comes from the span and not from a NUL, so NULs and fill bytes in a buffer take part
// in comparisons.
std::string AsText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A memory, a scripted desktop and the shell on them, with locked title blocks released at the
// end.
struct World {
    // The order of the members matters: the shell is built from the memory and the desktop, and
    // each recorder from the object it listens to, so those must be declared first.
    GlobalMemory memory;
    FakeDesktop desktop;
    Shell shell{memory, desktop};
    testing::CallRecorder memory_recorder{memory};
    testing::CallRecorder shell_recorder{shell};
    std::vector<std::uint32_t> titles;

    // Must be spelled out, because declaring the copy constructor, even as deleted, removes the
    // implicit default one. A copy would hold the same handles and free them a second time.
    World() = default;
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    // Runs before the members are destroyed, so the memory still exists here. Each block is
    // unlocked before it is freed, undoing the steps in Title in reverse.
    ~World() {
        for (const std::uint32_t handle : titles) {
            memory.GlobalUnlock(handle);
            memory.GlobalFree(handle);
        }
    }

    // The address of a locked block holding text; with_nul false leaves the NUL out.
    std::uint32_t Title(std::string_view text, bool with_nul = true) {
        // "Pick" takes 5 bytes with its NUL and 4 without, in which case the text runs right up to
        // the end of the block.
        const auto size = static_cast<std::uint32_t>(text.size() + (with_nul ? 1 : 0));
        const std::uint32_t handle = memory.GlobalAlloc(GHND, size);
        titles.push_back(handle);
        const std::uint32_t address = memory.GlobalLock(handle);
        // Copies only the text. The NUL needs no write of its own, since GHND asks for zeroed
        // memory and the extra byte is already 0.
        memory.RtlMoveMemory(address,
                             {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
        return address;
    }

    // Call this after the test has freed its lists, as a live one fails it. It also fails if a
    // scripted answer was never asked for.
    void ExpectClean() {
        EXPECT_EQ(0u, shell.live_id_lists());
        EXPECT_THAT(shell_recorder.misuses(), IsEmpty());
        EXPECT_THAT(memory_recorder.misuses(), IsEmpty());
        EXPECT_TRUE(desktop.script_used_up());
    }
};

TEST(ShellTest, ShowsTheChooserWithTheOwnerTitleAndFlags) {
    World world;
    world.desktop.ScriptFolder("/tmp");
    const std::uint32_t pidl =
        world.shell.SHBrowseForFolder(MakeBrowseInfo(0x0001'2345, world.Title("Pick one"), 0x4003));

    // An assertion that stops the test, since the next line takes element 0.
    ASSERT_EQ(1u, world.desktop.folder_requests().size());
    const FolderRequest& request = world.desktop.folder_requests()[0];
    EXPECT_EQ(0x0001'2345u, request.owner_window);
    EXPECT_EQ("Pick one", request.title);
    EXPECT_EQ(0x4003u, request.flags);
    EXPECT_GE(pidl, GlobalMemory::kAddressLimit) << "an id list is no handle and no address";
    EXPECT_EQ(1u, world.shell.live_id_lists());

    world.shell.CoTaskMemFree(pidl);
    world.ExpectClean();
}

TEST(ShellTest, NoTitleAddressShowsAnEmptyTitle) {
    World world;
    // An empty optional plays the user cancelling the chooser, which is not the same as choosing a
    // location whose path is the empty string.
    world.desktop.ScriptFolder(std::nullopt);
    EXPECT_EQ(0u, world.shell.SHBrowseForFolder(MakeBrowseInfo(0, 0, 0)));
    ASSERT_EQ(1u, world.desktop.folder_requests().size());
    EXPECT_EQ("", world.desktop.folder_requests()[0].title);
    world.ExpectClean();
}

TEST(ShellTest, CancelAnswersZeroAndLeavesNoList) {
    World world;
    world.desktop.ScriptFolder(std::nullopt);
    EXPECT_EQ(0u, world.shell.SHBrowseForFolder(MakeBrowseInfo(0, world.Title("t"), 0)));
    world.shell.CoTaskMemFree(0); // allowed, like freeing nothing
    world.ExpectClean();
}

TEST(ShellTest, WritesThePathAndOneNulAndLeavesTheRestOfTheBuffer) {
    // With its NUL this path fills a buffer of MAX_PATH bytes exactly. One more character leaves
    // no room for the NUL, and the call must answer false.
    const std::string longest(MAX_PATH - 1, 'p');
    const struct {
        const char* what;
        std::string chosen;
        bool answer;
        std::string written;
    } cases[] = {
        {"a folder", "/home/me/Work", true, "/home/me/Work"},
        {"a Windows folder", "C:\\Work", true, "C:\\Work"},
        {"a folder with a separator at its end", "/home/me/Work/", true, "/home/me/Work/"},
        {"the root", "/", true, "/"},
        {"a Windows root", "C:\\", true, "C:\\"},
        {"a location without a path", "", false, ""},
        {"the longest path that fits", longest, true, longest},
        {"a path one byte too long", longest + "p", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        World world;
        world.desktop.ScriptFolder(c.chosen);
        const std::uint32_t pidl =
            world.shell.SHBrowseForFolder(MakeBrowseInfo(0, world.Title("t"), 0));
        // A location without a path and a path that is too long still give a list here; their
        // failure shows only when the path is asked for.
        ASSERT_NE(0u, pidl);

        std::array<std::uint8_t, MAX_PATH> buffer;
        // Filled with spaces so that a byte written beyond the NUL shows up in the comparison.
        buffer.fill(' ');
        EXPECT_EQ(c.answer, world.shell.SHGetPathFromIDList(pidl, buffer));
        // For "/" this is a slash, a NUL and then spaces up to MAX_PATH. In the failing cases it
        // starts with the NUL, so a failure too must write that one byte and no more.
        std::string expected = c.written + '\0';
        expected.resize(MAX_PATH, ' ');
        EXPECT_EQ(expected, AsText(buffer));

        world.shell.CoTaskMemFree(pidl);
        world.ExpectClean();
    }
}

TEST(ShellTest, EachListKeepsItsOwnPath) {
    World world;
    world.desktop.ScriptFolder("/first");
    world.desktop.ScriptFolder("/second");
    const std::uint32_t title = world.Title("t");
    const std::uint32_t first = world.shell.SHBrowseForFolder(MakeBrowseInfo(0, title, 0));
    const std::uint32_t second = world.shell.SHBrowseForFolder(MakeBrowseInfo(0, title, 0));
    ASSERT_NE(first, second);
    EXPECT_EQ(2u, world.shell.live_id_lists());

    std::array<std::uint8_t, MAX_PATH> buffer{};
    // The first list is freed before the second is read, to show that releasing one leaves the
    // other's path intact.
    world.shell.CoTaskMemFree(first);
    EXPECT_TRUE(world.shell.SHGetPathFromIDList(second, buffer));
    // The explicit length 8 keeps the NUL after the 7 characters of "/second"; without it the
    // string would end before the NUL.
    EXPECT_EQ(std::string("/second\0", 8), AsText(std::span(buffer).first(8)));
    world.shell.CoTaskMemFree(second);
    world.ExpectClean();
}

TEST(ShellTest, TitleWithoutNulIsRecordedAndReadToTheBlockEnd) {
    World world;
    world.desktop.ScriptFolder(std::nullopt);
    EXPECT_EQ(0u, world.shell.SHBrowseForFolder(MakeBrowseInfo(0, world.Title("Pick", false), 0)));
    ASSERT_EQ(1u, world.desktop.folder_requests().size());
    EXPECT_EQ("Pick", world.desktop.folder_requests()[0].title);
    // The missing NUL is recorded by the memory, not the shell, and the chooser is still shown.
    // ExpectClean would fail on that record, so the recorders are checked one by one.
    ASSERT_EQ(1u, world.memory_recorder.misuses().size());
    EXPECT_THAT(world.memory_recorder.misuses()[0], HasSubstr("without a NUL"));
    EXPECT_THAT(world.shell_recorder.misuses(), IsEmpty());
}

struct ShellMisuse {
    const char* what;
    // Commits the misuse and answers whether the call gave the Win32 failure value.
    std::function<bool(World&)> commit;
    const char* recorded;
    // Chooser requests seen by the end of the row: 0 where the shell refuses before showing
    // anything, 1 where a list had to be made first.
    std::size_t choosers_shown;
    std::size_t memory_misuses;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's description in place of
// the raw bytes of the structure.
void PrintTo(const ShellMisuse& c, std::ostream* out) {
    *out << c.what;
}

class ShellMisuseTest : public ::testing::TestWithParam<ShellMisuse> {};

TEST_P(ShellMisuseTest, IsRecordedAndAnsweredWithTheFailureValue) {
    World world;
    EXPECT_TRUE(GetParam().commit(world));
    ASSERT_EQ(1u, world.shell_recorder.misuses().size());
    EXPECT_THAT(world.shell_recorder.misuses()[0], HasSubstr(GetParam().recorded));
    EXPECT_EQ(GetParam().choosers_shown, world.desktop.folder_requests().size());
    EXPECT_EQ(GetParam().memory_misuses, world.memory_recorder.misuses().size());
    EXPECT_TRUE(world.desktop.script_used_up());
    // A row that obtains a list must also free it within commit, or this fails.
    EXPECT_EQ(0u, world.shell.live_id_lists());
}

// A list for "/x" that is released at once.
std::uint32_t ReleasedList(World& world) {
    world.desktop.ScriptFolder("/x");
    const std::uint32_t pidl = world.shell.SHBrowseForFolder(MakeBrowseInfo(0, 0, 0));
    world.shell.CoTaskMemFree(pidl);
    return pidl;
}

BrowseInfo WithField(std::size_t offset, std::uint32_t value) {
    BrowseInfo info = MakeBrowseInfo(0, 0, 0);
    StoreUint32Le(info, offset, value);
    return info;
}

INSTANTIATE_TEST_SUITE_P(
    Misuses, ShellMisuseTest,
    ::testing::Values(
        ShellMisuse{"CoTaskMemFree twice",
                    [](World& w) {
                        w.shell.CoTaskMemFree(ReleasedList(w));
                        // Freeing returns nothing to check, so the row reports success and relies
                        // on the recorded text.
                        return true;
                    },
                    "already released", 1, 0},
        ShellMisuse{"CoTaskMemFree of a list never given",
                    [](World& w) {
                        w.shell.CoTaskMemFree(0x1234);
                        return true;
                    },
                    "not an identifier list", 0, 0},
        ShellMisuse{"SHGetPathFromIDList of a released list",
                    [](World& w) {
                        std::array<std::uint8_t, MAX_PATH> buffer;
                        buffer.fill('#');
                        // A released list must leave the buffer wholly untouched, unlike a live
                        // list without a path, which gets a NUL written.
                        const auto before = buffer;
                        return !w.shell.SHGetPathFromIDList(ReleasedList(w), buffer) &&
                               buffer == before;
                    },
                    "already released", 1, 0},
        ShellMisuse{"SHGetPathFromIDList into a buffer shorter than MAX_PATH",
                    [](World& w) {
                        w.desktop.ScriptFolder("/x");
                        const std::uint32_t pidl =
                            w.shell.SHBrowseForFolder(MakeBrowseInfo(0, 0, 0));
                        std::array<std::uint8_t, MAX_PATH - 1> buffer;
                        buffer.fill('#');
                        const auto before = buffer;
                        const bool answer = w.shell.SHGetPathFromIDList(pidl, buffer);
                        // Freed after the refused call, so that the check for live lists finds
                        // none.
                        w.shell.CoTaskMemFree(pidl);
                        return !answer && buffer == before;
                    },
                    "fewer than MAX_PATH", 1, 0},
        ShellMisuse{"SHBrowseForFolder with a short structure",
                    [](World& w) {
                        const BrowseInfo zeros{};
                        return w.shell.SHBrowseForFolder(std::span(zeros).first(31)) == 0;
                    },
                    "not 31", 0, 0},
        ShellMisuse{"SHBrowseForFolder with a browse root",
                    [](World& w) {
                        // The 8 only has to be nonzero; the request is refused before a chooser
                        // appears.
                        return w.shell.SHBrowseForFolder(WithField(kBrowseInfoPidlRoot, 8)) == 0;
                    },
                    "pidlRoot", 0, 0},
        ShellMisuse{"SHBrowseForFolder with a display-name buffer",
                    [](World& w) {
                        return w.shell.SHBrowseForFolder(WithField(kBrowseInfoPszDisplayName, 8)) ==
                               0;
                    },
                    "pszDisplayName", 0, 0},
        ShellMisuse{
            "SHBrowseForFolder with a callback",
            [](World& w) { return w.shell.SHBrowseForFolder(WithField(kBrowseInfoLpfn, 8)) == 0; },
            "lpfn", 0, 0},
        ShellMisuse{"SHBrowseForFolder with a title outside every locked block",
                    [](World& w) {
                        // No title block was locked in this world, so the address lies in none.
                        // The memory and the shell each record the misuse, hence the 1 in the last
                        // column.
                        return w.shell.SHBrowseForFolder(WithField(
                                   kBrowseInfoLpszTitle, GlobalMemory::kFirstAddress)) == 0;
                    },
                    "lpszTitle", 0, 1}),
    [](const ::testing::TestParamInfo<ShellMisuse>& param_info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so
        // "CoTaskMemFree twice" becomes "CoTaskMemFreetwice". Names must be unique, so two
        // descriptions may not differ in spaces or punctuation alone.
        std::string name;
        for (const char c : std::string_view(param_info.param.what)) {
            // The cast is needed because isalnum is undefined for negative values, which a plain
            // char can hold.
            if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
                name += c;
            }
        }
        return name;
    });

} // namespace
} // namespace tarvel::platform
