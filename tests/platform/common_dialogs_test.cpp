/*
 * Runs GetOpenFileNameA against a fake desktop and checks the return value, the extended error and
 * every buffer the call may write. A test builds a World, places strings and buffers in its memory
 * as locked blocks, packs their 32-bit addresses into a byte image of the structure, and scripts
 * the chooser's answer before making the call. It then reads the blocks back and looks at the
 * requests the desktop received. Recorders on the memory and the dialogs collect misuses, which
 * ordinary tests expect to be empty and the parameterised suite at the end provokes one at a time.
 */
#include "platform/common_dialogs.h"
#include "support/call_recorder.h"
#include "support/fake_desktop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::platform {
namespace {

using testing::FakeDesktop;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using OpenFileName = std::array<std::uint8_t, kOpenFileNameSize>;

constexpr std::uint32_t kFlags = 0x0028'1204; // the open-files dialog's, several files allowed

// The length comes from the span, so NULs inside the bytes survive. The lists of several files
// depend on that, as they hold a NUL after each name.
std::string AsText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Puts the low byte first: the bytes 06 00 give 6. Both offset and offset + 1 must lie inside
// bytes, as nothing here checks them.
std::uint16_t LoadUint16Le(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

// The fields a test sets; the others stay 0.
struct Fields {
    std::uint32_t owner = 0;
    std::uint32_t filter = 0;
    // Counts the filter's pairs from 1; 0 is also accepted and takes the first pair.
    std::uint32_t filter_index = 0;
    std::uint32_t file = 0;
    // In bytes, with the closing NULs counted: "/data/a.txt" needs 12.
    std::uint32_t max_file = 0;
    std::uint32_t file_title = 0;
    std::uint32_t max_file_title = 0;
    std::uint32_t initial_dir = 0;
    std::uint32_t title = 0;
    // The one field that does not start at 0. A test that wants other flags has to overwrite them.
    std::uint32_t flags = kFlags;
};

// Pointer fields take addresses in the World's memory, as Block returns them, never host pointers.
// An address left at 0 means that the string or buffer is absent.
OpenFileName MakeOpenFileName(const Fields& f) {
    OpenFileName ofn{};
    // A size other than this one is refused with CDERR_STRUCTSIZE, so a test of any other field
    // needs it right.
    StoreUint32Le(ofn, kOpenFileNameLStructSize, static_cast<std::uint32_t>(kOpenFileNameSize));
    StoreUint32Le(ofn, kOpenFileNameHwndOwner, f.owner);
    StoreUint32Le(ofn, kOpenFileNameLpstrFilter, f.filter);
    StoreUint32Le(ofn, kOpenFileNameNFilterIndex, f.filter_index);
    StoreUint32Le(ofn, kOpenFileNameLpstrFile, f.file);
    StoreUint32Le(ofn, kOpenFileNameNMaxFile, f.max_file);
    StoreUint32Le(ofn, kOpenFileNameLpstrFileTitle, f.file_title);
    StoreUint32Le(ofn, kOpenFileNameNMaxFileTitle, f.max_file_title);
    StoreUint32Le(ofn, kOpenFileNameLpstrInitialDir, f.initial_dir);
    StoreUint32Le(ofn, kOpenFileNameLpstrTitle, f.title);
    StoreUint32Le(ofn, kOpenFileNameFlags, f.flags);
    return ofn;
}

// A memory, a scripted desktop and the dialogs on them, with the locked blocks released at the
// end.
struct World {
    GlobalMemory memory;
    FakeDesktop desktop;
    // Built from memory and desktop, so it has to be declared after both: members are constructed
    // in the order of their declaration.
    CommonDialogs dialogs{memory, desktop};
    // The recorders come after the objects they watch and are therefore destroyed before them.
    // Here testing is the platform's own namespace; GoogleTest's is written ::testing.
    testing::CallRecorder memory_recorder{memory};
    testing::CallRecorder dialogs_recorder{dialogs};
    // The blocks the destructor still has to release. A test that frees one itself must take it
    // out of here, or it would be freed twice.
    std::vector<std::uint32_t> handles;

    World() = default;
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    ~World() {
        // The body of a destructor runs before the members are destroyed, so memory is still alive
        // here. Block locks each handle once, which the single unlock before the free balances.
        for (const std::uint32_t handle : handles) {
            memory.GlobalUnlock(handle);
            memory.GlobalFree(handle);
        }
    }

    // The address of a locked block holding exactly bytes.
    std::uint32_t Block(std::string_view bytes) {
        // The block is exactly as long as bytes and gets no extra NUL, so a caller that wants a
        // terminated string must include the terminator in the view. The exact size also lets a
        // test notice an access one byte past the end.
        const std::uint32_t handle =
            memory.GlobalAlloc(GHND, static_cast<std::uint32_t>(bytes.size()));
        handles.push_back(handle);
        const std::uint32_t address = memory.GlobalLock(handle);
        memory.RtlMoveMemory(address,
                             {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
        return address;
    }
    // A file buffer as the open-files dialog hands it out: spaces, its last byte a NUL.
    std::uint32_t FileBuffer(std::uint32_t size) {
        // The spaces show afterwards which bytes a call has written. Size must be at least 1,
        // since size - 1 would wrap round for 0. FileBuffer(4) holds three spaces and a NUL.
        return Block(std::string(size - 1, ' ') + '\0');
    }
    std::string Read(std::uint32_t address, std::uint32_t size) {
        return AsText(memory.Bytes(address, size));
    }

    // Also fails when a scripted answer was not consumed, which catches a call that gave up before
    // it showed the chooser. A test that expects a misuse cannot use it.
    void ExpectClean() {
        EXPECT_THAT(dialogs_recorder.misuses(), IsEmpty());
        EXPECT_THAT(memory_recorder.misuses(), IsEmpty());
        EXPECT_TRUE(desktop.script_used_up());
    }
};

// The filter, folder and title views carry explicit lengths because they contain NULs; built from
// a bare literal, a view would stop at the first one and the block would lack its terminator.
TEST(CommonDialogsTest, ShowsTheChooserWithTheStructuresOwnerStringsAndFlags) {
    World world;
    const std::uint32_t file = world.FileBuffer(64);
    OpenFileName ofn = MakeOpenFileName({
        .owner = 0x0001'0010,
        .filter = world.Block(std::string_view("All Files      (*.*)\0*.*\0\0", 26)),
        .file = file,
        .max_file = 64,
        .initial_dir = world.Block(std::string_view("/home/me\0", 9)),
        .title = world.Block(std::string_view("Select a File...\0", 17)),
    });
    // An answer of nullopt is the user cancelling.
    world.desktop.ScriptFiles(std::nullopt);

    EXPECT_EQ(0, world.dialogs.GetOpenFileNameA(ofn));
    // The return value is 0 for a cancel and for a failure alike; only an extended error of 0
    // tells the cancel apart.
    EXPECT_EQ(0u, world.dialogs.CommDlgExtendedError());
    ASSERT_EQ(1u, world.desktop.file_requests().size());
    const OpenFilesRequest& request = world.desktop.file_requests()[0];
    EXPECT_EQ(0x0001'0010u, request.owner_window);
    EXPECT_EQ("Select a File...", request.title);
    EXPECT_EQ("All Files      (*.*)", request.filter_description);
    EXPECT_EQ("*.*", request.filter_pattern);
    EXPECT_EQ("/home/me", request.initial_folder);
    EXPECT_EQ(kFlags, request.flags);
    EXPECT_EQ(std::string(63, ' ') + '\0', world.Read(file, 64)) << "a cancel writes nothing";
    EXPECT_FALSE(world.dialogs.HasPendingFiles());
    world.ExpectClean();
}

TEST(CommonDialogsTest, FilterIndexPicksAPairAndMissingStringsAreEmpty) {
    // The four strings with their NULs take 5 + 6 + 4 + 4 = 19 bytes, and two more NULs close the
    // list, which gives 21.
    const std::string_view two_pairs("Text\0*.txt\0All\0*.*\0\0\0", 21);
    const struct {
        const char* what;
        std::optional<std::string_view> filter;
        std::uint32_t index;
        std::string description;
        std::string pattern;
    } cases[] = {
        {"index 0 takes the first", two_pairs, 0, "Text", "*.txt"},
        {"index 1 is the first", two_pairs, 1, "Text", "*.txt"},
        {"index 2 is the second", two_pairs, 2, "All", "*.*"},
        {"an index beyond the list takes the first", two_pairs, 3, "Text", "*.txt"},
        {"an empty list", std::string_view("\0\0", 2), 0, "", ""},
        {"no filter", std::nullopt, 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh World for each case, so that the request at index 0 belongs to this case and
        // nothing is kept from the one before.
        World world;
        // Without a filter the field is 0, while the empty list is a real address whose first byte
        // is a NUL. Both must give empty strings. Title and folder also stay 0, which the last two
        // comparisons rely on.
        OpenFileName ofn = MakeOpenFileName({
            .filter = c.filter ? world.Block(*c.filter) : 0,
            .filter_index = c.index,
            .file = world.FileBuffer(16),
            .max_file = 16,
        });
        world.desktop.ScriptFiles(std::nullopt);
        EXPECT_EQ(0, world.dialogs.GetOpenFileNameA(ofn));
        ASSERT_EQ(1u, world.desktop.file_requests().size());
        EXPECT_EQ(c.description, world.desktop.file_requests()[0].filter_description);
        EXPECT_EQ(c.pattern, world.desktop.file_requests()[0].filter_pattern);
        EXPECT_EQ("", world.desktop.file_requests()[0].title);
        EXPECT_EQ("", world.desktop.file_requests()[0].initial_folder);
        world.ExpectClean();
    }
}

TEST(CommonDialogsTest, WritesTheAnswerInTheExplorerFormatAndLeavesTheRestOfTheBuffer) {
    // Offsets count bytes from the start of the buffer. In "/data/a.txt" the name begins at 6 and
    // the extension, after the dot, at 8. Without a dot the extension offset points at the closing
    // NUL, 9 for "/d/README"; with a dot at the end it is 0. Several files are written as folder,
    // NUL, each name with its NUL, and one more NUL: 6 + 6 + 6 + 1 = 19. The name offset is then
    // that of the first name, the extension offset is 0 and no file title is written.
    const struct {
        const char* what;
        ChosenFiles chosen;
        std::string_view written;
        std::uint16_t file_offset;
        std::uint16_t file_extension;
        std::optional<std::string> file_title;
    } cases[] = {
        {"one file", {"/data", {"a.txt"}}, std::string_view("/data/a.txt\0", 12), 6, 8, "a.txt"},
        {"one file in the root", {"/", {"x.txt"}}, std::string_view("/x.txt\0", 7), 1, 3, "x.txt"},
        {"a folder ending in a separator",
         {"/data/", {"a.txt"}},
         std::string_view("/data/a.txt\0", 12),
         6,
         8,
         "a.txt"},
        {"a name without an extension",
         {"/d", {"README"}},
         std::string_view("/d/README\0", 10),
         3,
         9,
         "README"},
        {"a name ending in a dot", {"/d", {"a."}}, std::string_view("/d/a.\0", 6), 3, 0, "a."},
        {"names with spaces at their ends",
         {"/d", {" x.txt "}},
         std::string_view("/d/ x.txt \0", 11),
         3,
         6,
         " x.txt "},
        {"several files in the chooser's order",
         {"/data", {"b.txt", "a.txt"}},
         std::string_view("/data\0b.txt\0a.txt\0\0", 19),
         6,
         0,
         std::nullopt},
        {"several files in the root",
         {"/", {"x.txt", "y.txt"}},
         std::string_view("/\0x.txt\0y.txt\0\0", 15),
         2,
         0,
         std::nullopt},
        {"a name of spaces only",
         {"/d", {"   ", "a"}},
         std::string_view("/d\0   \0a\0\0", 10),
         3,
         0,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        World world;
        // A NUL, 30 spaces and a NUL make 32 bytes, so both a written title and an untouched tail
        // can be recognised.
        const std::string title_before = std::string(1, '\0') + std::string(30, ' ') + '\0';
        const std::uint32_t file = world.FileBuffer(40);
        const std::uint32_t file_title = world.Block(title_before);
        OpenFileName ofn = MakeOpenFileName({
            .file = file,
            .max_file = 40,
            .file_title = file_title,
            .max_file_title = static_cast<std::uint32_t>(title_before.size()),
        });
        world.desktop.ScriptFiles(c.chosen);

        EXPECT_NE(0, world.dialogs.GetOpenFileNameA(ofn));
        EXPECT_EQ(0u, world.dialogs.CommDlgExtendedError());
        // Pads the answer to the full 40 bytes with what FileBuffer put there. An answer of 12
        // bytes is followed by 27 spaces and the old NUL, so a call that cleared the rest of the
        // buffer would fail.
        std::string expected(c.written);
        expected += std::string(40 - 1 - c.written.size(), ' ') + '\0';
        EXPECT_EQ(expected, world.Read(file, 40));
        EXPECT_EQ(c.file_offset, LoadUint16Le(ofn, kOpenFileNameNFileOffset));
        EXPECT_EQ(c.file_extension, LoadUint16Le(ofn, kOpenFileNameNFileExtension));
        std::string title_expected = title_before;
        if (c.file_title) {
            // Replaces the name's length plus one, so the NUL overwrites a byte instead of making
            // the string longer. For "a.txt" that is 6 bytes, and the other 26 keep their old
            // content.
            title_expected.replace(0, c.file_title->size() + 1, *c.file_title + '\0');
        }
        EXPECT_EQ(title_expected,
                  world.Read(file_title, static_cast<std::uint32_t>(title_before.size())));
        world.ExpectClean();
    }
}

TEST(CommonDialogsTest, AFileTitleBufferTooSmallForTheNameIsLeftAlone) {
    World world;
    const std::uint32_t file_title = world.Block(std::string_view("\0    ", 5));
    OpenFileName ofn = MakeOpenFileName({
        .file = world.FileBuffer(32),
        .max_file = 32,
        .file_title = file_title,
        .max_file_title = 5,
    });
    world.desktop.ScriptFiles(ChosenFiles{"/d", {"a.txt"}}); // needs 6 bytes
    // The call still succeeds, because the full path fits the file buffer. A title that does not
    // fit is left out rather than cut short, and is no error.
    EXPECT_NE(0, world.dialogs.GetOpenFileNameA(ofn));
    EXPECT_EQ(std::string("\0    ", 5), world.Read(file_title, 5));
    world.ExpectClean();
}

// An answer one byte too large is kept: the caller learns the size, and a second call with a
// large enough buffer collects the answer without a second chooser.
TEST(CommonDialogsTest, AnAnswerTooLargeIsKeptUntilABufferLargeEnoughCollectsIt) {
    const std::vector<std::string> many(3000, std::string(25, 'n')); // 78,000 bytes and more
    // The folder "/big" has 4 bytes, followed by its own NUL and the NUL that closes the list.
    // With 3000 names of 26 bytes each the total is 78,006, more than a 16-bit size can hold.
    std::size_t many_size = 4 + 1 + 1;
    for (const std::string& name : many) {
        many_size += name.size() + 1;
    }
    const struct {
        const char* what;
        ChosenFiles chosen;
        std::uint32_t required;
    } cases[] = {
        {"one file", {"/data", {"a.txt"}}, 12},
        {"several files", {"/data", {"b.txt", "a.txt"}}, 19},
        {"more than 16 bits of them", {"/big", many}, static_cast<std::uint32_t>(many_size)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        World world;
        // One byte short of what the answer needs, the closest size that must be refused.
        const std::uint32_t small = world.FileBuffer(c.required - 1);
        OpenFileName ofn = MakeOpenFileName({.file = small, .max_file = c.required - 1});
        world.desktop.ScriptFiles(c.chosen);

        EXPECT_EQ(0, world.dialogs.GetOpenFileNameA(ofn));
        EXPECT_EQ(FNERR_BUFFERTOOSMALL, world.dialogs.CommDlgExtendedError());
        EXPECT_EQ(c.required, world.dialogs.RequiredFileBufferSize());
        EXPECT_TRUE(world.dialogs.HasPendingFiles());
        const std::uint16_t in_buffer = LoadUint16Le(world.memory.Bytes(small, 2), 0);
        // Gives 12, 19 and, for 78,006, the cap 65,535. A caller that finds the cap has to ask
        // RequiredFileBufferSize for the real size.
        EXPECT_EQ(std::min<std::uint32_t>(c.required, 0xFFFF), in_buffer)
            << "the first two bytes hold the size, as far as 16 bits go";
        // The buffer has required - 1 bytes, two of which now hold the size, so required - 3
        // remain as they were. For 12 that is 8 spaces and the NUL.
        EXPECT_EQ(std::string(c.required - 4, ' ') + '\0', world.Read(small + 2, c.required - 3));

        const std::uint32_t exact = world.FileBuffer(c.required);
        // Only the buffer's address and size change between the two calls, and these do not make
        // it another request. Nothing is scripted for the second call, since its answer must come
        // from the one that was kept.
        StoreUint32Le(ofn, kOpenFileNameLpstrFile, exact);
        StoreUint32Le(ofn, kOpenFileNameNMaxFile, c.required);
        EXPECT_NE(0, world.dialogs.GetOpenFileNameA(ofn));
        EXPECT_EQ(0u, world.dialogs.CommDlgExtendedError());
        EXPECT_EQ(0u, world.dialogs.RequiredFileBufferSize());
        EXPECT_FALSE(world.dialogs.HasPendingFiles());
        EXPECT_EQ(1u, world.desktop.file_requests().size()) << "the chooser was shown once";
        const std::string written = world.Read(exact, c.required);
        // With one file the first string is the whole path. With several it is the folder alone,
        // as a NUL separates it from the names.
        EXPECT_EQ(c.chosen.names.size() == 1 ? "/data/a.txt" : c.chosen.folder,
                  written.substr(0, written.find('\0')));
        EXPECT_EQ('\0', written.back());
        world.ExpectClean();
    }
}

// Each round changes one thing only: the first gives the request a new title, the second keeps the
// request the same and discards the answer. Either must bring up a second chooser.
TEST(CommonDialogsTest, AKeptAnswerIsDroppedByAnotherRequestOrOnDemand) {
    for (const bool discard : {false, true}) {
        SCOPED_TRACE(discard ? "discarded" : "another title");
        World world;
        const std::uint32_t title = world.Block(std::string_view("First\0", 6));
        // "/data/old.txt" needs 14 bytes, so 4 are sure to leave the answer pending.
        OpenFileName ofn = MakeOpenFileName({.file = world.FileBuffer(4), .max_file = 4});
        world.desktop.ScriptFiles(ChosenFiles{"/data", {"old.txt"}});
        EXPECT_EQ(0, world.dialogs.GetOpenFileNameA(ofn));
        ASSERT_TRUE(world.dialogs.HasPendingFiles());

        const std::uint32_t file = world.FileBuffer(64);
        StoreUint32Le(ofn, kOpenFileNameLpstrFile, file);
        StoreUint32Le(ofn, kOpenFileNameNMaxFile, 64);
        if (discard) {
            world.dialogs.DiscardPendingFiles();
        } else {
            StoreUint32Le(ofn, kOpenFileNameLpstrTitle, title);
        }
        world.desktop.ScriptFiles(ChosenFiles{"/data", {"new.txt"}});
        EXPECT_NE(0, world.dialogs.GetOpenFileNameA(ofn));
        // A count of 1 would mean that the old answer had been handed out again. The path read
        // next must likewise be the new one.
        EXPECT_EQ(2u, world.desktop.file_requests().size());
        EXPECT_EQ(std::string("/data/new.txt\0", 14), world.Read(file, 14));
        world.ExpectClean();
    }
}

// The other side of the size limit: 12 bytes for an answer of 12 succeed at the first call, where
// the test above shows 11 refused.
TEST(CommonDialogsTest, AnAnswerThatFillsTheBufferExactlyIsWritten) {
    World world;
    const std::uint32_t file = world.FileBuffer(12);
    OpenFileName ofn = MakeOpenFileName({.file = file, .max_file = 12});
    world.desktop.ScriptFiles(ChosenFiles{"/data", {"a.txt"}});
    EXPECT_NE(0, world.dialogs.GetOpenFileNameA(ofn));
    EXPECT_EQ(std::string("/data/a.txt\0", 12), world.Read(file, 12));
    world.ExpectClean();
}

TEST(CommonDialogsTest, AFileBufferFreedWhileTheChooserIsOpenIsAMisuse) {
    World world;
    OpenFileName ofn = MakeOpenFileName({.file = world.FileBuffer(32), .max_file = 32});
    // The callback runs while the chooser is open, after the buffer was good at the start of the
    // call, so the address has to be checked again before the answer is written. The answer "/d/a"
    // needs 5 of the 32 bytes, which rules out its size as the cause of the failure.
    world.desktop.WhileChoosingFiles([&] {
        world.memory.GlobalUnlock(world.handles.back());
        world.memory.GlobalFree(world.handles.back());
        // Keeps the destructor from releasing the block again. The file buffer is the only block
        // of this World, so back() is its handle.
        world.handles.pop_back();
    });
    world.desktop.ScriptFiles(ChosenFiles{"/d", {"a"}});
    EXPECT_EQ(0, world.dialogs.GetOpenFileNameA(ofn));
    EXPECT_EQ(CDERR_DIALOGFAILURE, world.dialogs.CommDlgExtendedError());
    ASSERT_EQ(1u, world.dialogs_recorder.misuses().size());
    EXPECT_THAT(world.dialogs_recorder.misuses()[0], HasSubstr("lpstrFile"));
}

TEST(CommonDialogsTest, AnswersItsInstanceAndTheCurrentDirectory) {
    World world;
    EXPECT_NE(0u, world.dialogs.InstanceHandle());
    // The expected value is the directory of the test process itself, so the test does not depend
    // on where it is started.
    EXPECT_EQ(std::filesystem::current_path().string(), world.dialogs.CurrentDirectory());
}

// One bad call and the traces it must leave. The structure is made by a function because its
// addresses are only valid in the World of the running test, which does not exist when the cases
// are listed.
struct DialogMisuse {
    const char* what;
    // Makes the structure to pass, with world's blocks.
    std::function<OpenFileName(World&)> make;
    // How many bytes of the structure are passed to the call, separate from the lStructSize
    // written inside it. It must not exceed kOpenFileNameSize.
    std::size_t struct_size;
    const char* recorded;
    std::uint32_t error;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DialogMisuse. Without it a failing case would be printed as raw bytes.
void PrintTo(const DialogMisuse& c, std::ostream* out) {
    *out << c.what;
}

class CommonDialogsMisuseTest : public ::testing::TestWithParam<DialogMisuse> {};

TEST_P(CommonDialogsMisuseTest, IsRecordedAndShowsNothing) {
    const DialogMisuse& c = GetParam();
    World world;
    OpenFileName ofn = c.make(world);
    EXPECT_EQ(0, world.dialogs.GetOpenFileNameA(std::span(ofn).first(c.struct_size)));
    EXPECT_EQ(c.error, world.dialogs.CommDlgExtendedError());
    // Stops the test if there is not exactly one misuse, since the next line reads the entry at
    // index 0.
    ASSERT_EQ(1u, world.dialogs_recorder.misuses().size());
    EXPECT_THAT(world.dialogs_recorder.misuses()[0], HasSubstr(c.recorded));
    EXPECT_THAT(world.desktop.file_requests(), IsEmpty());

    // The next good call starts afresh.
    ofn = MakeOpenFileName({.file = world.FileBuffer(8), .max_file = 8});
    // The answer is scripted only now, because the bad call must not reach the chooser and use it
    // up.
    world.desktop.ScriptFiles(std::nullopt);
    EXPECT_EQ(0, world.dialogs.GetOpenFileNameA(ofn));
    // The error of the bad call must be gone, although this call too returns 0, being a cancel.
    EXPECT_EQ(0u, world.dialogs.CommDlgExtendedError());
}

// A structure with a good file buffer and one field changed.
std::function<OpenFileName(World&)> WithField(std::size_t offset, std::uint32_t value) {
    // Captures by value: the function runs in the test, long after offset and value have gone out
    // of scope.
    return [=](World& world) {
        OpenFileName ofn = MakeOpenFileName({.file = world.FileBuffer(8), .max_file = 8});
        // Overwrites the field last, so it also replaces the good file address or size. The rest
        // of the structure stays valid and only this field can cause the misuse.
        StoreUint32Le(ofn, offset, value);
        return ofn;
    };
}

// The address of a block that is gone.
std::uint32_t Unreadable(World& world) {
    const std::uint32_t handle = world.memory.GlobalAlloc(GHND, 8);
    const std::uint32_t address = world.memory.GlobalLock(handle);
    // The handle is not added to world.handles, so the destructor does not try to free it a second
    // time.
    world.memory.GlobalFree(handle);
    return address;
}

// The shorter structure rewrites the flags with the value they already have, so only the 75 bytes
// passed are wrong. The hook flag is added to kFlags while lpfnHook stays 0, which tests the flag
// apart from the field. The old-style row replaces all of kFlags, leaving multiple selection
// without OFN_EXPLORER. A size of 9 reaches one byte past the 8-byte block.
INSTANTIATE_TEST_SUITE_P(
    All, CommonDialogsMisuseTest,
    ::testing::Values(
        DialogMisuse{"a shorter structure", WithField(kOpenFileNameFlags, kFlags), 75, "not 75",
                     CDERR_STRUCTSIZE},
        DialogMisuse{"another lStructSize", WithField(kOpenFileNameLStructSize, 88),
                     kOpenFileNameSize, "lStructSize is 88", CDERR_STRUCTSIZE},
        DialogMisuse{"a custom filter", WithField(kOpenFileNameLpstrCustomFilter, 0x0040'0000),
                     kOpenFileNameSize, "lpstrCustomFilter", CDERR_DIALOGFAILURE},
        DialogMisuse{"a default extension", WithField(kOpenFileNameLpstrDefExt, 0x0040'0000),
                     kOpenFileNameSize, "lpstrDefExt", CDERR_DIALOGFAILURE},
        DialogMisuse{"a hook", WithField(kOpenFileNameLpfnHook, 0x1234), kOpenFileNameSize,
                     "lpfnHook", CDERR_DIALOGFAILURE},
        DialogMisuse{"a template", WithField(kOpenFileNameLpTemplateName, 0x1234),
                     kOpenFileNameSize, "lpTemplateName", CDERR_DIALOGFAILURE},
        DialogMisuse{"the hook flag", WithField(kOpenFileNameFlags, kFlags | OFN_ENABLEHOOK),
                     kOpenFileNameSize, "hook or a template", CDERR_DIALOGFAILURE},
        DialogMisuse{"an old-style multiple selection",
                     WithField(kOpenFileNameFlags, OFN_ALLOWMULTISELECT), kOpenFileNameSize,
                     "old-style", CDERR_DIALOGFAILURE},
        DialogMisuse{"no file buffer", WithField(kOpenFileNameLpstrFile, 0), kOpenFileNameSize,
                     "lpstrFile", CDERR_DIALOGFAILURE},
        DialogMisuse{"a file buffer of 0 bytes", WithField(kOpenFileNameNMaxFile, 0),
                     kOpenFileNameSize, "lpstrFile", CDERR_DIALOGFAILURE},
        DialogMisuse{"a file buffer beyond its block", WithField(kOpenFileNameNMaxFile, 9),
                     kOpenFileNameSize, "one locked block", CDERR_DIALOGFAILURE},
        DialogMisuse{"an unreadable title",
                     [](World& world) {
                         OpenFileName ofn = MakeOpenFileName({.file = world.FileBuffer(8),
                                                              .max_file = 8,
                                                              .title = Unreadable(world)});
                         return ofn;
                     },
                     kOpenFileNameSize, "lpstrTitle", CDERR_DIALOGFAILURE},
        DialogMisuse{"an unreadable initial folder",
                     [](World& world) {
                         // The file buffer is good in this row and its neighbours, so the recorded
                         // text must name the field with the dead address and not lpstrFile.
                         return MakeOpenFileName({.file = world.FileBuffer(8),
                                                  .max_file = 8,
                                                  .initial_dir = Unreadable(world)});
                     },
                     kOpenFileNameSize, "lpstrInitialDir", CDERR_DIALOGFAILURE},
        DialogMisuse{"an unreadable filter",
                     [](World& world) {
                         // Initialisers run in the order of the fields, so here the dead block is
                         // freed before the file buffer is allocated. The row needs the new block
                         // not to take over that address, or the filter would be readable again.
                         return MakeOpenFileName({.filter = Unreadable(world),
                                                  .file = world.FileBuffer(8),
                                                  .max_file = 8});
                     },
                     kOpenFileNameSize, "lpstrFilter", CDERR_DIALOGFAILURE},
        DialogMisuse{"a file-title buffer outside every block",
                     [](World& world) {
                         return MakeOpenFileName({.file = world.FileBuffer(8),
                                                  .max_file = 8,
                                                  .file_title = Unreadable(world),
                                                  .max_file_title = 8});
                     },
                     kOpenFileNameSize, "lpstrFileTitle", CDERR_DIALOGFAILURE}),
    [](const ::testing::TestParamInfo<DialogMisuse>& case_info) {
        // GoogleTest needs a unique name without spaces or punctuation for each case, so just
        // letters and digits are kept: "a file buffer of 0 bytes" becomes "afilebufferof0bytes".
        // Two texts that differ only in the dropped characters would clash.
        std::string name;
        for (const char* p = case_info.param.what; *p != '\0'; ++p) {
            // The cast is needed because isalnum is undefined for negative values, which a plain
            // char can hold.
            if (std::isalnum(static_cast<unsigned char>(*p)) != 0) {
                name.push_back(*p);
            }
        }
        return name;
    });

} // namespace
} // namespace tarvel::platform
