/*
 * Tests the open-file dialog from its smallest parts up to a whole call. The flags, the 76-byte
 * structure and the conversion between strings and memory blocks come first, then the parsing of
 * file buffers as the chooser leaves them. The last group calls ShowOpenFiles with a scripted
 * desktop: the answer is scripted first, the call then builds its blocks, shows the chooser and
 * reads the result back into folder, names and count. Those tests end by checking that no block is
 * left allocated and no scripted answer unused.
 */
#include "dialogs/open_files.h"
#include "support/call_recorder.h"
#include "support/fake_desktop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::dialogs {
namespace {

using platform::ChosenFiles;
using platform::CommonDialogs;
using platform::GlobalMemory;
using platform::Shell;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::FakeDesktop;
using ::testing::IsEmpty;

using Bytes = std::vector<std::uint8_t>;
using Names = std::vector<std::string>;

// This window handle is only passed through: the tests look for the same value in the structure
// and in the chooser's request.
constexpr std::uint32_t kOwner = 0x0001'0010;

// The length is passed along, so NUL bytes inside the block stay part of the text and can be
// compared.
std::string AsText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The result is a view, so the text must outlive it.
std::span<const std::uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A file buffer of size bytes as the dialog finds it after the chooser wrote answer: the
// answer's bytes, then the buffer's own spaces, its last byte still the NUL.
Bytes FileBlock(std::string_view answer, std::size_t size) {
    // The size must be at least the answer's length, as the copy does not check it. With the
    // 9-byte answer "/d/a.txt\0", size 9 leaves the answer alone, size 10 adds just the final NUL,
    // and size 11 adds one space and the NUL.
    Bytes block(size, ' ');
    block.back() = 0;
    std::copy(answer.begin(), answer.end(), block.begin());
    return block;
}

// A count of -1 can't come from a proper answer, so a parser that forgets to set it is noticed.
struct Parsed {
    bool collected = false;
    std::string folder;
    Names names;
    std::int32_t count = -1;
};

// The dialog's reading of a file buffer: the list reader, then the collection.
Parsed Parse(std::span<const std::uint8_t> block) {
    Parsed parsed;
    // Stale values go in so that a failed parse must visibly clear them: the cases without a name
    // expect an empty folder and a single empty name.
    parsed.folder = "untouched";
    parsed.names = {"stale", "names"};
    parsed.collected =
        ParseOpenFilesAnswer(ReadStringList(block), static_cast<std::uint32_t>(block.size()),
                             parsed.folder, parsed.names, parsed.count);
    return parsed;
}

// Relative to 0x00281204, dropping multiple selection clears 0x200 and dropping the network button
// sets 0x20000, so the second option works by adding a bit when it is off.
TEST(OpenFileFlagsTest, AddsMultipleSelectionAndRemovesTheNetworkButton) {
    const struct {
        bool multi_select;
        bool network_button;
        std::uint32_t flags;
    } cases[] = {{true, true, 0x0028'1204},
                 {false, true, 0x0028'1004},
                 {true, false, 0x002A'1204},
                 {false, false, 0x002A'1004}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.multi_select << c.network_button);
        EXPECT_EQ(c.flags, OpenFileFlags(c.multi_select, c.network_button));
    }
}

TEST(OpenFileNameTest, InitClearsAllButTheSizeAndFillWritesOnlyItsFields) {
    OpenFileNameBuffer buffer;
    // Filling with 0xEE first makes each byte that a function leaves alone recognizable.
    buffer.fill(0xEE);
    InitOpenFileName(buffer);
    // The size is 76 because the structure has 19 fields of four bytes each.
    EXPECT_EQ(76u, platform::LoadUint32Le(buffer, 0));
    EXPECT_TRUE(
        std::all_of(buffer.begin() + 4, buffer.end(), [](std::uint8_t b) { return b == 0; }));

    // The size field must still hold 0xEE after the fill, which shows that FillOpenFileName does
    // not write it and that InitOpenFileName has to run before it.
    buffer.fill(0xEE);
    // Each argument has its own value because the argument order is not the field order: the
    // third, 3, lands in Flags near the end, and the sixth, 6, in lpstrFilter near the start. The
    // last, 0x0403020B, has four different bytes and so shows the little-endian order 11, 2, 3, 4.
    FillOpenFileName(buffer, 0x0000'0001, 0x0000'0002, 0x0000'0003, 0x0000'0004, 0x0000'0005,
                     0x0000'0006, 0x0000'0007, 0x0000'0008, 0x0000'0009, 0x0000'000A, 0x0403'020B);
    EXPECT_THAT(buffer, ElementsAreArray<std::uint8_t>({
                            0xEE, 0xEE, 0xEE, 0xEE, // lStructSize
                            1,    0,    0,    0,    // hwndOwner
                            2,    0,    0,    0,    // hInstance
                            6,    0,    0,    0,    // lpstrFilter
                            0xEE, 0xEE, 0xEE, 0xEE, // lpstrCustomFilter
                            0xEE, 0xEE, 0xEE, 0xEE, // nMaxCustFilter
                            7,    0,    0,    0,    // nFilterIndex
                            8,    0,    0,    0,    // lpstrFile
                            9,    0,    0,    0,    // nMaxFile
                            10,   0,    0,    0,    // lpstrFileTitle
                            11,   2,    3,    4,    // nMaxFileTitle
                            5,    0,    0,    0,    // lpstrInitialDir
                            4,    0,    0,    0,    // lpstrTitle
                            3,    0,    0,    0,    // Flags
                            0xEE, 0xEE, 0xEE, 0xEE, // nFileOffset, nFileExtension
                            0xEE, 0xEE, 0xEE, 0xEE, // lpstrDefExt
                            0xEE, 0xEE, 0xEE, 0xEE, // lCustData
                            0xEE, 0xEE, 0xEE, 0xEE, // lpfnHook
                            0xEE, 0xEE, 0xEE, 0xEE, // lpTemplateName
                        }));
}

// A locked block of memory, released at the end.
class MemoryTest : public ::testing::Test {
protected:
    // Each block is unlocked before it is freed, the reverse of how Block set it up.
    ~MemoryTest() override {
        for (const std::uint32_t handle : handles_) {
            memory_.GlobalUnlock(handle);
            memory_.GlobalFree(handle);
        }
    }
    // Returns the address of a new block holding the given bytes. The block stays locked until the
    // test ends, so the address stays usable; the handle is kept aside because the caller never
    // sees it.
    std::uint32_t Block(std::string_view bytes) {
        const std::uint32_t handle =
            memory_.GlobalAlloc(platform::GHND, static_cast<std::uint32_t>(bytes.size()));
        handles_.push_back(handle);
        const std::uint32_t address = memory_.GlobalLock(handle);
        memory_.RtlMoveMemory(address, AsBytes(bytes));
        return address;
    }

    // The recorder is built from the memory, so the memory has to be declared first.
    GlobalMemory memory_;
    testing::CallRecorder recorder_{memory_};
    std::vector<std::uint32_t> handles_;
};

TEST_F(MemoryTest, StrToAnsiMemWritesExactlyTheTextsBytes) {
    // The # signs act as guards. Four bytes written at offset 2 must leave offsets 0 and 1 and 6
    // to 9 alone, so no terminating NUL may be added, while the NUL inside the text must be
    // copied.
    const std::uint32_t address = Block("##########");
    StrToAnsiMem(memory_, std::string("ab\0c", 4), address + 2);
    EXPECT_EQ(std::string("##ab\0c####", 10), AsText(memory_.Bytes(address, 10)));
    // Empty text writes nothing at all, not even a NUL over the first #.
    StrToAnsiMem(memory_, "", address);
    EXPECT_EQ(std::string("##ab\0c####", 10), AsText(memory_.Bytes(address, 10)));
    EXPECT_THAT(recorder_.misuses(), IsEmpty());
}

TEST_F(MemoryTest, AnsiMemToStrReadsOneStringOrTheListWithinTheBlockSize) {
    // block_size may be smaller than the block, which cuts the text. Of "abc\0def\0\0" with size 6
    // only "abc\0de" is seen, so the list is "abc\0de\0": the cut string is kept and gets a NUL of
    // its own. The lists leave out the empty string that ends them.
    const struct {
        const char* what;
        std::string_view block;
        std::uint32_t block_size;
        std::string one;
        std::string list;
    } cases[] = {
        {"a list ended by an empty string", std::string_view("ab\0cd\0\0ef\0", 10), 10, "ab",
         std::string("ab\0cd\0", 6)},
        {"a list ending at the block's last byte", std::string_view("ab\0cd\0", 6), 6, "ab",
         std::string("ab\0cd\0", 6)},
        {"a string cut off by the block size", std::string_view("abc\0def\0\0", 9), 6, "abc",
         std::string("abc\0de\0", 7)},
        {"a first string cut off", std::string_view("abcdef\0", 7), 2, "ab",
         std::string("ab\0", 3)},
        {"an empty first string", std::string_view("\0ab\0\0", 5), 5, "", ""},
        {"spaces are text", std::string_view("  \0 x \0\0", 8), 8, "  ",
         std::string("  \0 x \0", 7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint32_t address = Block(c.block);
        // The stale text shows that the result replaces the old content, also where an empty first
        // string makes it empty.
        std::string text = "stale";
        AnsiMemToStr(memory_, address, c.block_size, text, false);
        EXPECT_EQ(c.one, text);
        AnsiMemToStr(memory_, address, c.block_size, text, true);
        EXPECT_EQ(c.list, text);
        // ReadStringList must agree with the read through memory, because the parsing tests below
        // use it on plain bytes in place of a memory block.
        EXPECT_EQ(c.list, ReadStringList(AsBytes(c.block.substr(0, c.block_size))));
    }
    EXPECT_THAT(recorder_.misuses(), IsEmpty());
}

TEST_F(MemoryTest, ReadOpenFileResultReadsTheFileBufferOfTheStructure) {
    // The list ends at the empty string after "b", so "zz" within the same 11 bytes must not be
    // read.
    const std::uint32_t address = Block(std::string_view("/d\0a\0b\0\0zz\0", 11));
    OpenFileNameBuffer buffer;
    InitOpenFileName(buffer);
    // Only the file buffer's address and size matter here; they are the eighth and ninth values
    // after the buffer.
    FillOpenFileName(buffer, 0, 0, 0, 0, 0, 0, 0, address, 11, 0, 0);
    std::string result;
    ReadOpenFileResult(buffer, memory_, result);
    EXPECT_EQ(std::string("/d\0a\0b\0", 7), result);
}

// The answers are string views made with the sv suffix, which keeps the NULs inside and at the end
// of the literals.
struct ParseCase {
    const char* what;
    std::string_view answer;
    std::size_t block_size; // 0: the dialog's own 32001 bytes
    bool collected;
    std::string folder;
    Names names;
};

// GoogleTest finds this function by argument-dependent lookup and prints the case's text instead
// of its members.
void PrintTo(const ParseCase& c, std::ostream* out) {
    *out << c.what;
}

class ParseOpenFilesAnswerTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseOpenFilesAnswerTest, CollectsTheFolderAndTheSortedUniqueNames) {
    const ParseCase& c = GetParam();
    const Parsed parsed =
        Parse(FileBlock(c.answer, c.block_size == 0 ? kFileBufferSize : c.block_size));
    EXPECT_EQ(c.collected, parsed.collected);
    EXPECT_EQ(c.folder, parsed.folder);
    EXPECT_THAT(parsed.names, ElementsAreArray(c.names));
    // A failed parse still leaves one slot with an empty name, so the count to expect is 0 and not
    // the size of the names.
    EXPECT_EQ(c.collected ? static_cast<std::int32_t>(c.names.size()) : 0, parsed.count);
}

using std::string_view_literals::operator""sv;

// With several files the first string is the folder and the others are names; a separator is added
// only if missing, so "/data" gives "/data/" while "/d/" stays. A single path is split after its
// last separator. The hard cases are about the filler: after "/data/a.txt\0" the buffer's spaces
// run to its last byte and look like a second string, yet are no name. In "/d\0a\0   \0\0" the
// three spaces are followed by an empty string before the buffer ends, so they are a name.
INSTANTIATE_TEST_SUITE_P(
    FileBuffers, ParseOpenFilesAnswerTest,
    ::testing::Values(
        ParseCase{
            "several files", "/data\0b.txt\0a.txt\0\0"sv, 0, true, "/data/", {"a.txt", "b.txt"}},
        ParseCase{
            "several files in the root", "/\0x.txt\0y.txt\0\0"sv, 0, true, "/", {"x.txt", "y.txt"}},
        ParseCase{"several files in a folder ending in a separator",
                  "/d/\0x\0y\0\0"sv,
                  0,
                  true,
                  "/d/",
                  {"x", "y"}},
        ParseCase{
            "one file and the buffer's spaces", "/data/a.txt\0"sv, 0, true, "/data/", {"a.txt"}},
        ParseCase{"one file with two NULs", "/data/a.txt\0\0"sv, 0, true, "/data/", {"a.txt"}},
        ParseCase{"one file in the root", "/a.txt\0"sv, 0, true, "/", {"a.txt"}},
        ParseCase{"one path without a separator", "a.txt\0"sv, 0, true, "", {"a.txt"}},
        ParseCase{"one file filling the buffer exactly", "/d/a.txt\0"sv, 9, true, "/d/", {"a.txt"}},
        ParseCase{"one file and one space of filler", "/d/a.txt\0"sv, 11, true, "/d/", {"a.txt"}},
        ParseCase{"one file and no filler", "/d/a.txt\0"sv, 10, true, "/d/", {"a.txt"}},
        ParseCase{"a stale tail is filler by where it lies",
                  "/d/a.txt\0old.txt"sv,
                  0,
                  true,
                  "/d/",
                  {"a.txt"}},
        ParseCase{"repeated names once", "/d\0b\0a\0b\0a\0\0"sv, 0, true, "/d/", {"a", "b"}},
        ParseCase{"names differing in case",
                  "/d\0b.txt\0B.txt\0\0"sv,
                  0,
                  true,
                  "/d/",
                  {"B.txt", "b.txt"}},
        ParseCase{"names with spaces at their ends",
                  "/d\0 lead.txt\0trail.txt \0   \0\0"sv,
                  0,
                  true,
                  "/d/",
                  {"   ", " lead.txt", "trail.txt "}},
        ParseCase{"a name of spaces only, last", "/d\0a\0   \0\0"sv, 0, true, "/d/", {"   ", "a"}},
        ParseCase{"one file with spaces at the name's ends",
                  "/d/ x.txt \0"sv,
                  0,
                  true,
                  "/d/",
                  {" x.txt "}},
        ParseCase{"a folder with spaces at its ends",
                  " /my dir \0a\0b\0\0"sv,
                  0,
                  true,
                  " /my dir /",
                  {"a", "b"}},
        ParseCase{"one file in a folder with spaces at its ends",
                  " /my dir / a \0"sv,
                  0,
                  true,
                  " /my dir /",
                  {" a "}},
        ParseCase{"an empty answer", "\0"sv, 0, false, "", {""}},
        ParseCase{"a path ending in a separator has no name", "/d/\0"sv, 0, false, "", {""}}));

// The members stand for one caller that may call more than once; its folder, names and count keep
// the last answer between calls.
class ShowOpenFilesTest : public ::testing::Test {
protected:
    // After every call: nothing left allocated, nothing misused, nothing freed while locked.
    void ExpectClean() {
        // Cancelled and failed calls must pass this check too, so each way out of ShowOpenFiles
        // has to unlock and free its blocks.
        EXPECT_EQ(0u, memory_.live_blocks());
        EXPECT_EQ(0u, memory_.freed_while_locked());
        EXPECT_THAT(recorder_.misuses(), IsEmpty());
        EXPECT_FALSE(dialogs_.HasPendingFiles());
        // An answer left in the script would mean that the chooser was not opened as often as the
        // test expected.
        EXPECT_TRUE(desktop_.script_used_up());
    }

    // Runs one call with one scripted answer, where std::nullopt stands for a cancelled chooser.
    // The network button is always allowed here; tests that vary it call ShowOpenFiles themselves.
    bool Show(std::optional<ChosenFiles> answer, bool multi_select = true,
              const std::string& initial_folder = "/start") {
        // The answer has to be scripted first, since the chooser opens and closes within the call
        // below.
        desktop_.ScriptFiles(std::move(answer));
        return ShowOpenFiles(kAllFilesDescription, kAllFilesPattern, kOwner, folder_, names_,
                             count_, multi_select, initial_folder, true, services_);
    }

    // The order of these members matters: each is built from ones declared above it and destroyed
    // before them.
    GlobalMemory memory_;
    FakeDesktop desktop_;
    Shell shell_{memory_, desktop_};
    CommonDialogs dialogs_{memory_, desktop_};
    testing::CallRecorder recorder_{memory_, shell_, dialogs_};
    DialogServices services_{memory_, shell_, dialogs_};
    // The caller's variables start out filled, so a call that gives no files has to clear them to
    // pass.
    std::string folder_ = "before";
    Names names_{"x", "y"};
    std::int32_t count_ = 2;
};

// Appends the lowest byte first, whatever the byte order of the machine: 76 becomes 4C 00 00 00.
void AppendLe(Bytes& bytes, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

TEST_F(ShowOpenFilesTest, BlocksAndStructureAreExactWhileTheChooserIsOpen) {
    // Checks inside a callback prove nothing if it never runs, so this flag is checked after the
    // call.
    bool looked = false;
    // The blocks exist only while the call runs, so they have to be examined from inside the
    // chooser.
    desktop_.WhileChoosingFiles([&] {
        looked = true;
        const std::vector<platform::BlockInfo> blocks = memory_.blocks();
        // The lines below index five blocks, so a different number has to stop the callback here.
        ASSERT_EQ(5u, blocks.size());
        // The texts stand in the order of the blocks: filter, file buffer, file title, dialog
        // title and initial folder. Lengths are given where a literal has NULs inside, as a plain
        // literal would end at the first one. The filter has 20 + 1 + 3 + 2 = 26 bytes, the file
        // buffer 32000 + 1 and the title buffer 1 + 512 + 2 = 515.
        const std::string texts[] = {
            std::string("All Files      (*.*)\0*.*\0\0", 26),
            std::string(32000, ' ') + '\0',
            '\0' + std::string(512, ' ') + std::string(2, '\0'),
            std::string("Select a File...\0", 17),
            std::string("/start\0", 7),
        };
        for (std::size_t i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(texts[i].size(), blocks[i].size);
            // Each block is locked exactly once while the structure holds its address; one unlock
            // is then enough before it is freed.
            EXPECT_EQ(1u, blocks[i].lock_count);
            EXPECT_EQ(texts[i], AsText(memory_.Bytes(blocks[i].address, blocks[i].size)));
        }
        // The addresses are known only at run time, so the expected structure is put together from
        // the blocks found.
        Bytes expected;
        AppendLe(expected, 76);
        AppendLe(expected, kOwner);
        AppendLe(expected, CommonDialogs::kInstanceHandle);
        AppendLe(expected, blocks[0].address); // lpstrFilter
        AppendLe(expected, 0);                 // lpstrCustomFilter
        AppendLe(expected, 0);                 // nMaxCustFilter
        AppendLe(expected, 0);                 // nFilterIndex
        AppendLe(expected, blocks[1].address); // lpstrFile
        AppendLe(expected, 32001);             // nMaxFile
        AppendLe(expected, blocks[2].address); // lpstrFileTitle
        AppendLe(expected, 515);               // nMaxFileTitle
        // The structure names the initial folder before the title, the reverse of the blocks'
        // order, so the indexes 4 and 3 are meant to be swapped.
        AppendLe(expected, blocks[4].address); // lpstrInitialDir
        AppendLe(expected, blocks[3].address); // lpstrTitle
        AppendLe(expected, 0x0028'1204);       // Flags
        // The 14 values above take 56 bytes; the five fields after Flags, 20 bytes, must be zero.
        expected.resize(76, 0);
        EXPECT_THAT(dialogs_.last_open_file_name(), ElementsAreArray(expected));
    });
    EXPECT_FALSE(Show(std::nullopt));
    EXPECT_TRUE(looked);

    ASSERT_EQ(1u, desktop_.file_requests().size());
    // The request holds what the desktop was asked for, so it also shows that the strings in the
    // blocks were read back up to their NULs.
    const platform::OpenFilesRequest& request = desktop_.file_requests()[0];
    EXPECT_EQ(kOwner, request.owner_window);
    EXPECT_EQ("Select a File...", request.title);
    EXPECT_EQ("All Files      (*.*)", request.filter_description);
    EXPECT_EQ("*.*", request.filter_pattern);
    EXPECT_EQ("/start", request.initial_folder);
    EXPECT_EQ(0x0028'1204u, request.flags);
    ExpectClean();
}

TEST_F(ShowOpenFilesTest, FlagsReachTheChooser) {
    const struct {
        bool multi_select;
        bool network_button;
        std::uint32_t flags;
    } cases[] = {{true, true, 0x0028'1204},
                 {false, true, 0x0028'1004},
                 {true, false, 0x002A'1204},
                 {false, false, 0x002A'1004}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.multi_select << c.network_button);
        desktop_.ScriptFiles(std::nullopt);
        EXPECT_FALSE(ShowOpenFiles(kAllFilesDescription, kAllFilesPattern, kOwner, folder_, names_,
                                   count_, c.multi_select, "/start", c.network_button, services_));
        EXPECT_EQ(c.flags, desktop_.file_requests().back().flags);
        ExpectClean();
    }
}

TEST_F(ShowOpenFilesTest, AnEmptyInitialFolderStartsInTheCurrentDirectory) {
    // The process's current directory is read here, so the test does not depend on where it is
    // started.
    const std::string current = std::filesystem::current_path().string();
    desktop_.WhileChoosingFiles([&] {
        const std::vector<platform::BlockInfo> blocks = memory_.blocks();
        ASSERT_EQ(5u, blocks.size());
        EXPECT_EQ(current + '\0', AsText(memory_.Bytes(blocks[4].address, blocks[4].size)));
    });
    EXPECT_FALSE(Show(std::nullopt, true, ""));
    EXPECT_EQ(current, desktop_.file_requests().back().initial_folder);
    ExpectClean();
}

TEST_F(ShowOpenFilesTest, CancelEmptiesTheAnswerAndReleasesEveryBlock) {
    EXPECT_FALSE(Show(std::nullopt));
    EXPECT_EQ("", folder_);
    // A cancelled call leaves one empty slot, not an empty array, and the count of 0 says that it
    // is unused.
    EXPECT_THAT(names_, ElementsAre(""));
    EXPECT_EQ(0, count_);
    ExpectClean();
}

TEST_F(ShowOpenFilesTest, ChosenFilesReachTheCallerByteForByte) {
    // The cases run one after another on the same variables, so each answer must replace the one
    // before it. A name chosen twice arrives once: "b.txt", "a.txt", "b.txt" gives two names and a
    // count of 2.
    const struct {
        const char* what;
        ChosenFiles chosen;
        bool multi_select;
        std::string folder;
        Names names;
    } cases[] = {
        {"one file", {"/data", {"a.txt"}}, false, "/data/", {"a.txt"}},
        {"one file in the root", {"/", {"a.txt"}}, false, "/", {"a.txt"}},
        {"one file of several allowed", {"/data", {"a.txt"}}, true, "/data/", {"a.txt"}},
        {"several files",
         {"/data", {"b.txt", "a.txt", "b.txt"}},
         true,
         "/data/",
         {"a.txt", "b.txt"}},
        {"several files in the root", {"/", {"y.txt", "x.txt"}}, true, "/", {"x.txt", "y.txt"}},
        {"one name with spaces at its ends", {"/d", {" x.txt "}}, false, "/d/", {" x.txt "}},
        {"names with spaces, one of spaces only",
         {"/d", {"trail.txt ", "   ", " lead.txt"}},
         true,
         "/d/",
         {"   ", " lead.txt", "trail.txt "}},
        {"a folder with spaces at its ends",
         {" /my dir ", {"b", "a"}},
         true,
         " /my dir /",
         {"a", "b"}},
        {"one file in a folder with spaces at its ends",
         {" /my dir ", {" a "}},
         false,
         " /my dir /",
         {" a "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(Show(c.chosen, c.multi_select));
        EXPECT_EQ(c.folder, folder_);
        EXPECT_THAT(names_, ElementsAreArray(c.names));
        EXPECT_EQ(static_cast<std::int32_t>(c.names.size()), count_);
        ExpectClean();
    }
}

TEST_F(ShowOpenFilesTest, ASelectionTooLargeForTheBufferArrivesCompleteFromOneChooser) {
    // 5,000 names of 20 characters need more than 100,000 bytes.
    Names chosen;
    // Starting at 100000 keeps the numbers at six digits, so numeric order is also byte order and
    // the list is sorted as built. Each name has 5 + 6 + 9 = 20 characters.
    for (int i = 0; i < 5000; ++i) {
        std::string name = "file_" + std::to_string(100000 + i) + "_name.txt";
        name.resize(20, 'x');
        chosen.push_back(name);
    }
    Names expected = chosen;
    // The chooser gets the names shuffled, so their sorted order afterwards is the dialog's work.
    // The fixed seed makes a failure repeatable.
    std::shuffle(chosen.begin(), chosen.end(), std::mt19937(7));

    EXPECT_TRUE(Show(ChosenFiles{"/many", chosen}));
    EXPECT_EQ("/many/", folder_);
    EXPECT_THAT(names_, ElementsAreArray(expected));
    EXPECT_EQ(5000, count_);
    // The user must not be asked again when the first buffer turns out too small: one request has
    // to be enough.
    EXPECT_EQ(1u, desktop_.file_requests().size());
    EXPECT_EQ(0u, dialogs_.CommDlgExtendedError());
    ExpectClean();
}

TEST_F(ShowOpenFilesTest, OnePathTooLargeForTheBufferArrivesToo) {
    // One name of 40,000 characters is longer than the whole 32,001-byte buffer, so the
    // single-path form has to cope with overflow as well.
    const std::string name(40000, 'n');
    EXPECT_TRUE(Show(ChosenFiles{"/d", {name}}, false));
    EXPECT_EQ("/d/", folder_);
    EXPECT_THAT(names_, ElementsAre(name));
    EXPECT_EQ(1u, desktop_.file_requests().size());
    ExpectClean();
}

TEST_F(ShowOpenFilesTest, ASelectionBeyondTheMemoryIsDroppedAndEveryBlockReleased) {
    // The name alone is as long as the largest block, so with its folder and NUL no block can hold
    // it.
    const std::string name(GlobalMemory::kMaxBlockBytes, 'n');
    EXPECT_FALSE(Show(ChosenFiles{"/d", {name}}, false));
    EXPECT_EQ("", folder_);
    EXPECT_THAT(names_, ElementsAre(""));
    EXPECT_EQ(0, count_);
    ExpectClean(); // the kept answer is gone too
}

TEST_F(ShowOpenFilesTest, AnInitialFolderBeyondTheMemoryShowsNothing) {
    const std::string start(GlobalMemory::kMaxBlockBytes, 's'); // one more with its NUL
    EXPECT_FALSE(ShowOpenFiles(kAllFilesDescription, kAllFilesPattern, kOwner, folder_, names_,
                               count_, true, start, true, services_));
    // No answer was scripted and none may be needed: the call has to give up before it opens the
    // chooser.
    EXPECT_THAT(desktop_.file_requests(), IsEmpty());
    EXPECT_EQ("", folder_);
    EXPECT_THAT(names_, ElementsAre(""));
    EXPECT_EQ(0, count_);
    ExpectClean();
}

} // namespace
} // namespace tarvel::dialogs
