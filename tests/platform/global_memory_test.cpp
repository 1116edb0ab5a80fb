/*
 * Checks an in-process model of the Win32 global heap, in which blocks are named by 32-bit handles
 * and reached through 32-bit addresses. A GlobalMemory is taken through allocating, locking,
 * access, unlocking and freeing, while a CallRecorder attached to it collects the misuses it
 * reports. The answer of a call and the recorded misuse are checked separately, because some
 * failures are ordinary refusals and some zero answers are successes. The parameterised suite
 * starts each case from a fresh World, commits one misuse and checks that the locked block came
 * through unchanged. The last test covers the helpers that store and load 32-bit fields in byte
 * arrays.
 */
#include "platform/global_memory.h"
#include "support/bytes_equal.h"
#include "support/call_recorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::platform {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using testing::AsBytes;

// The length comes from the span and not from a NUL, so zero bytes inside or at the end stay in
// the string and take part in comparisons.
std::string AsText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

TEST(GlobalMemoryTest, BlockStaysLockedUntilAsManyUnlocksAsLocks) {
    GlobalMemory memory;
    testing::CallRecorder recorder{memory};
    const std::uint32_t handle = memory.GlobalAlloc(GHND, 19);
    ASSERT_NE(0u, handle);
    EXPECT_EQ(19u, memory.GlobalSize(handle));

    const std::uint32_t address = memory.GlobalLock(handle);
    ASSERT_NE(0u, address);
    EXPECT_NE(handle, address);
    // Locking again only raises the count: the caller gets the same address, so pointers from an
    // earlier lock stay good.
    EXPECT_EQ(address, memory.GlobalLock(handle)) << "a block never moves";
    EXPECT_EQ(address, memory.GlobalLock(handle));
    EXPECT_EQ(3u, memory.blocks().at(0).lock_count);

    // GlobalUnlock answers whether the block is still locked. After three locks the count goes 3,
    // 2, 1, 0, so the first two calls answer non-zero and the third answers 0.
    EXPECT_NE(0, memory.GlobalUnlock(handle));
    EXPECT_NE(0, memory.GlobalUnlock(handle));
    EXPECT_EQ(19u, memory.Bytes(address, 19).size()) << "still locked once";
    // This 0 is the success answer for the last unlock. Unlocking a block that is not locked
    // answers 0 too, and only the recorded misuse tells the two apart.
    EXPECT_EQ(0, memory.GlobalUnlock(handle));
    EXPECT_EQ(0u, memory.blocks().at(0).lock_count);

    // GlobalFree answers 0 when it succeeds and gives the handle back when it fails, the reverse
    // of the other calls here.
    EXPECT_EQ(0u, memory.GlobalFree(handle));
    EXPECT_EQ(0u, memory.live_blocks());
    EXPECT_EQ(0u, memory.freed_while_locked());
    EXPECT_THAT(recorder.misuses(), IsEmpty());
}

TEST(GlobalMemoryTest, OnlyZeroInitBlocksStartAsZeros) {
    const struct {
        std::uint32_t flags;
        bool zeros;
    } cases[] = {{GHND, true}, {GMEM_MOVEABLE, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        GlobalMemory memory;
        testing::CallRecorder recorder{memory};
        const std::uint32_t handle = memory.GlobalAlloc(c.flags, 64);
        // The block has to be locked before Bytes can look at it; for an unlocked block Bytes
        // answers an empty span and records a misuse, which the size check below would catch.
        const std::span<std::uint8_t> bytes = memory.Bytes(memory.GlobalLock(handle), 64);
        ASSERT_EQ(64u, bytes.size());
        if (c.zeros) {
            EXPECT_THAT(bytes, Each(0));
        } else {
            // No particular filler is demanded, only that at least one of the 64 bytes is not
            // zero, so code that forgets GMEM_ZEROINIT cannot count on zeros.
            EXPECT_FALSE(std::all_of(bytes.begin(), bytes.end(), [](auto b) { return b == 0; }));
        }
        memory.GlobalUnlock(handle);
        memory.GlobalFree(handle);
        EXPECT_THAT(recorder.misuses(), IsEmpty());
    }
}

TEST(GlobalMemoryTest, RefusesRequestsItCannotServe) {
    const struct {
        const char* what;
        std::uint32_t flags;
        std::uint32_t bytes;
        // True when the refusal must also be recorded as a misuse. Asking for too much is an
        // ordinary failure that only answers 0, while wrong flags are a mistake of the caller.
        bool misuse;
    } cases[] = {
        {"one byte beyond the limit", GHND, GlobalMemory::kMaxBlockBytes + 1, false},
        {"the whole 32-bit range", GHND, 0xFFFF'FFFFu, false},
        {"a fixed block", 0, 4, true},
        {"zero-init without GMEM_MOVEABLE", GMEM_ZEROINIT, 4, true},
        {"an unknown flag", GHND | 0x0100, 4, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new memory for each case lets the misuse count be compared with exactly 0 or 1.
        GlobalMemory memory;
        testing::CallRecorder recorder{memory};
        EXPECT_EQ(0u, memory.GlobalAlloc(c.flags, c.bytes));
        EXPECT_EQ(0u, memory.live_blocks());
        EXPECT_EQ(c.misuse ? 1u : 0u, recorder.misuses().size());
    }

    GlobalMemory memory;
    // Together with the case one byte above, this pins the limit as inclusive: kMaxBlockBytes is
    // served and kMaxBlockBytes + 1 is not.
    const std::uint32_t largest = memory.GlobalAlloc(GHND, GlobalMemory::kMaxBlockBytes);
    EXPECT_NE(0u, largest) << "the limit itself is served";
    EXPECT_EQ(GlobalMemory::kMaxBlockBytes, memory.GlobalSize(largest));
    memory.GlobalFree(largest);
}

TEST(GlobalMemoryTest, CopiesInEveryFormLikeMemmove) {
    GlobalMemory memory;
    testing::CallRecorder recorder{memory};
    const std::uint32_t first = memory.GlobalAlloc(GHND, 12);
    const std::uint32_t second = memory.GlobalAlloc(GHND, 5);
    const std::uint32_t a = memory.GlobalLock(first);
    const std::uint32_t b = memory.GlobalLock(second);

    // The 11 characters leave the twelfth byte at the zero that GHND gave it. The later
    // comparisons of all 12 bytes depend on that.
    EXPECT_TRUE(memory.RtlMoveMemory(a, AsBytes("hello world")));
    // Offset 6 is the "w", so these five bytes are "world" and fill the second block exactly to
    // its end.
    EXPECT_TRUE(memory.RtlMoveMemory(b, a + 6, 5));
    std::array<std::uint8_t, 5> host{};
    EXPECT_TRUE(memory.RtlMoveMemory(host, b));
    EXPECT_EQ("world", AsText(host));

    // Overlapping ranges in one block, both ways.
    EXPECT_TRUE(memory.RtlMoveMemory(a + 1, a, 10));
    // Bytes 0 to 9, "hello worl", moved up by one. A plain copy from low to high would read bytes
    // it had just written and smear the first "h" over the range.
    EXPECT_EQ(std::string("hhello worl\0", 12), AsText(memory.Bytes(a, 12)));
    EXPECT_TRUE(memory.RtlMoveMemory(a, a + 1, 11));
    // Bytes 1 to 11 moved down by one, the last of them being the zero at the end. Here a copy
    // from high to low would spread that zero over the whole text, so the direction has to follow
    // the overlap.
    EXPECT_EQ(std::string("hello worl\0\0", 12), AsText(memory.Bytes(a, 12)));

    // Empty copies are fine anywhere inside a locked block, its end included.
    EXPECT_TRUE(memory.RtlMoveMemory(a + 12, AsBytes("")));
    // Both addresses are one past the last byte of their blocks, 12 and 5 bytes in. A length of 0
    // does not excuse just any address, though: Bytes(0, 0) is among the misuses below.
    EXPECT_TRUE(memory.RtlMoveMemory(b + 5, a + 12, 0));

    for (const std::uint32_t handle : {first, second}) {
        memory.GlobalUnlock(handle);
        memory.GlobalFree(handle);
    }
    EXPECT_THAT(recorder.misuses(), IsEmpty());
}

TEST(GlobalMemoryTest, BlocksNeverOverlapAndHandlesNeverLookLikeAddresses) {
    GlobalMemory memory;
    testing::CallRecorder recorder{memory};
    struct Live {
        std::uint32_t handle;
        std::uint32_t address;
        std::uint32_t size;
        std::uint8_t fill;
    };
    std::vector<Live> live;
    std::uint8_t next_fill = 1;
    // Allocates, locks and fills one block and notes it in live. An ASSERT that fails in here
    // leaves only the lambda, not the test. For size 0 the fill is empty and the copy of no bytes
    // must still succeed.
    auto allocate = [&](std::uint32_t size) {
        const std::uint32_t handle = memory.GlobalAlloc(GHND, size);
        ASSERT_NE(0u, handle);
        const std::uint32_t address = memory.GlobalLock(handle);
        ASSERT_NE(0u, address);
        const std::vector<std::uint8_t> fill(size, next_fill);
        ASSERT_TRUE(memory.RtlMoveMemory(address, fill));
        live.push_back({handle, address, size, next_fill});
        // Runs through 1 to 250 and then starts again at 1, so a fill is never 0 and cannot be
        // mistaken for the zeros of a new block. The 57 blocks allocated below all get different
        // values.
        next_fill = static_cast<std::uint8_t>(next_fill % 250 + 1);
    };
    // Checks the blocks in live against each other and against the memory; it can be called after
    // any round of allocating and freeing.
    auto check = [&] {
        std::set<std::uint32_t> handles;
        std::set<std::uint32_t> addresses;
        for (const Live& block : live) {
            handles.insert(block.handle);
            addresses.insert(block.address);
            EXPECT_THAT(memory.Bytes(block.address, block.size), Each(block.fill))
                << "block at " << block.address << " was overwritten";
        }
        // A set drops duplicates, so equal sizes mean that no two live blocks share a handle or an
        // address, blocks of size 0 included.
        EXPECT_EQ(live.size(), handles.size());
        EXPECT_EQ(live.size(), addresses.size());
        for (const std::uint32_t handle : handles) {
            EXPECT_EQ(0u, addresses.count(handle));
        }
        std::vector<Live> by_address = live;
        std::sort(by_address.begin(), by_address.end(),
                  [](const Live& x, const Live& y) { return x.address < y.address; });
        for (std::size_t i = 0; i + 1 < by_address.size(); ++i) {
            // Strictly less, so at least one byte lies between neighbours and the address just
            // past a block never belongs to the next one. The sum is made in 64 bits, since a
            // block near the top of the 32-bit range could wrap it round to a small number.
            EXPECT_LT(std::uint64_t{by_address[i].address} + by_address[i].size,
                      by_address[i + 1].address)
                << "blocks touch or overlap";
        }
        EXPECT_EQ(live.size(), memory.live_blocks());
    };

    for (std::uint32_t size = 0; size <= 40; ++size) {
        allocate(size);
    }
    allocate(1000);
    allocate(4096);
    check();

    std::set<std::uint32_t> freed;
    // Frees 22 of the 43 blocks, those at even indexes, which leaves holes between blocks that are
    // still in use. The entries are erased from live only after the loop, so the indexes do not
    // shift under it.
    for (std::size_t i = 0; i < live.size(); i += 2) {
        memory.GlobalUnlock(live[i].handle);
        EXPECT_EQ(0u, memory.GlobalFree(live[i].handle));
        freed.insert(live[i].handle);
    }
    std::erase_if(live, [&](const Live& block) { return freed.contains(block.handle); });
    for (std::uint32_t size = 0; size <= 40; size += 3) {
        allocate(size);
        // Only the handle must be new. Whether an address is used again is left open, as long as
        // the live blocks stay apart.
        EXPECT_EQ(0u, freed.count(live.back().handle)) << "a freed handle came back";
    }
    // The 21 older blocks must still hold their own fill after 14 new ones were placed among them.
    check();

    for (const Live& block : live) {
        memory.GlobalUnlock(block.handle);
        memory.GlobalFree(block.handle);
    }
    EXPECT_EQ(0u, memory.live_blocks());
    EXPECT_THAT(recorder.misuses(), IsEmpty());
}

TEST(GlobalMemoryTest, StringsEndAtTheFirstNul) {
    GlobalMemory memory;
    testing::CallRecorder recorder{memory};
    const std::uint32_t handle = memory.GlobalAlloc(GHND, 8);
    const std::uint32_t address = memory.GlobalLock(handle);
    // The explicit length of 6 carries the NUL in the middle across. The block then holds "abc", a
    // NUL, "de" and the two zeros left from the allocation, which end the second string.
    memory.RtlMoveMemory(address, AsBytes(std::string_view("abc\0de", 6)));

    // Strings may start anywhere in the block: offset 2 reads the tail "c", offset 3 stands on a
    // NUL and gives an empty string, and offset 7 is the block's last byte.
    const struct {
        std::uint32_t offset;
        std::string text;
    } cases[] = {{0, "abc"}, {2, "c"}, {3, ""}, {4, "de"}, {7, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(static_cast<std::int32_t>(c.text.size()), memory.lstrlenA(address + c.offset));
        EXPECT_EQ(c.text, memory.ReadString(address + c.offset));
    }
    memory.GlobalUnlock(handle);
    memory.GlobalFree(handle);
    EXPECT_THAT(recorder.misuses(), IsEmpty());
}

TEST(GlobalMemoryTest, FreeingALockedBlockIsAllowedAndKillsItsAddress) {
    GlobalMemory memory;
    testing::CallRecorder recorder{memory};
    const std::uint32_t handle = memory.GlobalAlloc(GHND, 8);
    const std::uint32_t address = memory.GlobalLock(handle);

    // Freeing while locked succeeds and is no misuse; it is only counted in freed_while_locked.
    // The misuse comes later, when the old address is used.
    EXPECT_EQ(0u, memory.GlobalFree(handle));
    EXPECT_THAT(recorder.misuses(), IsEmpty());
    EXPECT_EQ(1u, memory.freed_while_locked());
    EXPECT_EQ(0u, memory.live_blocks());

    EXPECT_THAT(memory.Bytes(address, 1), IsEmpty());
    ASSERT_EQ(1u, recorder.misuses().size());
    EXPECT_THAT(recorder.misuses()[0], HasSubstr("no live block"));
}

// A memory holding a locked block with "01234567", an unlocked block, a freed block and a
// locked block whose four bytes hold no NUL; each case commits one misuse on it.
struct World {
    GlobalMemory memory;
    // Declared after memory, since members are initialised in order and the recorder is built on
    // it; it is also destroyed first.
    testing::CallRecorder recorder{memory};
    std::uint32_t locked = 0;
    std::uint32_t locked_address = 0;
    std::uint32_t unlocked = 0;
    std::uint32_t unlocked_address = 0;
    std::uint32_t freed = 0;
    std::uint32_t freed_address = 0;
    std::uint32_t unterminated = 0;
    std::uint32_t unterminated_address = 0;

    World() {
        // This block must stay the first one allocated: the misuse test reads its lock count
        // through blocks().at(0).
        locked = memory.GlobalAlloc(GHND, 8);
        locked_address = memory.GlobalLock(locked);
        memory.RtlMoveMemory(locked_address, AsBytes("01234567"));
        unlocked = memory.GlobalAlloc(GHND, 8);
        // Locked once just to learn the address, which the cases then use after the unlock has
        // made it invalid for access.
        unlocked_address = memory.GlobalLock(unlocked);
        memory.GlobalUnlock(unlocked);
        freed = memory.GlobalAlloc(GHND, 8);
        freed_address = memory.GlobalLock(freed);
        memory.GlobalUnlock(freed);
        memory.GlobalFree(freed);
        unterminated = memory.GlobalAlloc(GHND, 4);
        unterminated_address = memory.GlobalLock(unterminated);
        memory.RtlMoveMemory(unterminated_address, AsBytes("aaaa"));
    }
};

struct MisuseCase {
    // Serves as the trace text and, reduced to its letters and digits, as the test's name, so two
    // cases must still differ after that reduction.
    const char* what;
    // Commits the misuse and answers whether the call gave the Win32 failure value.
    std::function<bool(World&)> commit;
    const char* recorded;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's description instead of
// the raw bytes of the struct.
void PrintTo(const MisuseCase& c, std::ostream* out) {
    *out << c.what;
}

class GlobalMemoryMisuseTest : public ::testing::TestWithParam<MisuseCase> {};

TEST_P(GlobalMemoryMisuseTest, IsRecordedAndAnsweredWithTheFailureValue) {
    World world;
    ASSERT_THAT(world.recorder.misuses(), IsEmpty());
    const std::size_t blocks_before = world.memory.live_blocks();

    EXPECT_TRUE(GetParam().commit(world));

    ASSERT_EQ(1u, world.recorder.misuses().size());
    EXPECT_THAT(world.recorder.misuses()[0], HasSubstr(GetParam().recorded));
    EXPECT_EQ(blocks_before, world.memory.live_blocks());
    // Nothing was half done to the locked block.
    EXPECT_EQ("01234567", AsText(world.memory.Bytes(world.locked_address, 8)));
    // The Bytes call above is itself checked by the memory. A count that is still 1 shows that the
    // block stayed locked and readable.
    EXPECT_EQ(1u, world.recorder.misuses().size()) << "the locked block became unreadable";
    EXPECT_EQ(1u, world.memory.blocks().at(0).lock_count);
}

std::array<std::uint8_t, 3> Hashes() {
    return {'#', '#', '#'};
}

// GlobalFree signals failure by giving back its argument, while the other calls answer 0, false or
// something empty. The string without NUL is the exception: its length is cut off at the block's 4
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Misuses, GlobalMemoryMisuseTest,
    ::testing::Values(
        MisuseCase{"GlobalLock of 0", [](World& w) { return w.memory.GlobalLock(0) == 0; },
                   "not a handle"},
        MisuseCase{"GlobalLock of a freed handle",
                   [](World& w) { return w.memory.GlobalLock(w.freed) == 0; }, "already freed"},
        MisuseCase{
            "GlobalLock of a handle never given",
            [](World& w) { return w.memory.GlobalLock(GlobalMemory::kFirstHandle + 1) == 0; },
            "not a handle"},
        MisuseCase{"GlobalLock of an address",
                   [](World& w) { return w.memory.GlobalLock(w.locked_address) == 0; },
                   "an address, not a handle"},
        MisuseCase{"GlobalUnlock of a block that is not locked",
                   [](World& w) { return w.memory.GlobalUnlock(w.unlocked) == 0; }, "not locked"},
        MisuseCase{"GlobalUnlock of a freed handle",
                   [](World& w) { return w.memory.GlobalUnlock(w.freed) == 0; }, "already freed"},
        MisuseCase{"GlobalFree twice",
                   [](World& w) { return w.memory.GlobalFree(w.freed) == w.freed; },
                   "already freed"},
        MisuseCase{"GlobalFree of a handle never given",
                   [](World& w) { return w.memory.GlobalFree(0x0003'0000) == 0x0003'0000; },
                   "not a handle"},
        MisuseCase{
            "GlobalFree of an address",
            [](World& w) { return w.memory.GlobalFree(w.locked_address) == w.locked_address; },
            "an address, not a handle"},
        MisuseCase{"GlobalSize of a freed handle",
                   [](World& w) { return w.memory.GlobalSize(w.freed) == 0; }, "already freed"},
        MisuseCase{"Bytes of a block that is not locked",
                   [](World& w) { return w.memory.Bytes(w.unlocked_address, 1).empty(); },
                   "is not locked"},
        MisuseCase{"Bytes crossing the block's end",
                   [](World& w) { return w.memory.Bytes(w.locked_address + 4, 5).empty(); },
                   "crosses the end"},
        MisuseCase{"Bytes just past the block's end",
                   [](World& w) { return w.memory.Bytes(w.locked_address + 8, 1).empty(); },
                   "no live block"},
        MisuseCase{"Bytes of a freed block",
                   [](World& w) { return w.memory.Bytes(w.freed_address, 1).empty(); },
                   "no live block"},
        MisuseCase{"Bytes at 0", [](World& w) { return w.memory.Bytes(0, 0).empty(); },
                   "no live block"},
        MisuseCase{"Bytes at a handle",
                   [](World& w) { return w.memory.Bytes(w.locked, 1).empty(); }, "no live block"},
        MisuseCase{
            "RtlMoveMemory to across the block's end",
            [](World& w) { return !w.memory.RtlMoveMemory(w.locked_address + 6, AsBytes("xyz")); },
            "crosses the end"},
        MisuseCase{"RtlMoveMemory from across the block's end",
                   [](World& w) {
                       // Three bytes from offset 6 of an 8-byte block reach offset 9. Two of them
                       // could be read, but the marks must all survive, so the range is checked
                       // before anything is copied.
                       std::array<std::uint8_t, 3> host = Hashes();
                       return !w.memory.RtlMoveMemory(host, w.locked_address + 6) &&
                              host == Hashes();
                   },
                   "crosses the end"},
        MisuseCase{
            "RtlMoveMemory into a block that is not locked",
            [](World& w) { return !w.memory.RtlMoveMemory(w.unlocked_address, AsBytes("x")); },
            "is not locked"},
        MisuseCase{"RtlMoveMemory between blocks, from across the end",
                   [](World& w) {
                       return !w.memory.RtlMoveMemory(w.locked_address, w.unterminated_address + 2,
                                                      4);
                   },
                   "crosses the end"},
        MisuseCase{"RtlMoveMemory between blocks, to across the end",
                   [](World& w) {
                       // The source is good for all four bytes, but the destination runs from 5 to
                       // 9 in a block of 8. Both ranges have to be checked before the first byte
                       // is written.
                       return !w.memory.RtlMoveMemory(w.locked_address + 5, w.unterminated_address,
                                                      4);
                   },
                   "crosses the end"},
        MisuseCase{
            "RtlMoveMemory from a freed block",
            [](World& w) { return !w.memory.RtlMoveMemory(w.locked_address, w.freed_address, 1); },
            "no live block"},
        MisuseCase{"lstrlenA of a freed block",
                   [](World& w) { return w.memory.lstrlenA(w.freed_address) == 0; },
                   "no live block"},
        MisuseCase{"lstrlenA of a string without NUL stops at the block's end",
                   [](World& w) { return w.memory.lstrlenA(w.unterminated_address) == 4; },
                   "without a NUL"},
        MisuseCase{"ReadString of a block that is not locked",
                   [](World& w) { return !w.memory.ReadString(w.unlocked_address); },
                   "is not locked"}),
    [](const ::testing::TestParamInfo<MisuseCase>& param_info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "GlobalLock
        // of 0" becomes "GlobalLockof0".
        std::string name;
        for (const char c : std::string_view(param_info.param.what)) {
            if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
                name += c;
            }
        }
        return name;
    });

TEST(LittleEndianFieldsTest, StoreAndLoadTheLowByteFirst) {
    std::array<std::uint8_t, 12> bytes;
    // The marks around the field show that a store touches its four bytes and no neighbour.
    bytes.fill(0xEE);
    StoreUint32Le(bytes, 4, 0x1234'5678);
    EXPECT_THAT(
        bytes, ElementsAre(0xEE, 0xEE, 0xEE, 0xEE, 0x78, 0x56, 0x34, 0x12, 0xEE, 0xEE, 0xEE, 0xEE));
    EXPECT_EQ(0x1234'5678u, LoadUint32Le(bytes, 4));
    // Offset 8 is the last at which four bytes fit into 12. The value has its top bit set and must
    // come back unsigned.
    EXPECT_EQ(0xEEEE'EEEEu, LoadUint32Le(bytes, 8));
}

} // namespace
} // namespace tarvel::platform
