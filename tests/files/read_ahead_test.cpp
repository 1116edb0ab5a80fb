// Reading ahead on a thread of its own must give exactly the bytes reading in place gives, report
// a failed or short read at the block it spoils, never before, and never leave its owner waiting.

#include "files/file_access.h"
#include "support/faulty_system_calls.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace tarvel::files {
namespace {

using testing::Call;
using testing::Fault;
using testing::FaultySystemCalls;
using testing::TempFolder;
using testing::WriteFile;

std::string Pattern(std::size_t n) {
    std::string text(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        text[i] = static_cast<char>(i * 131 % 251);
    }
    return text;
}

std::string AsText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

struct Shape {
    const char* name;
    std::size_t size;
    std::size_t block;
    std::size_t blocks_per_slot;
    std::size_t look_ahead; // bytes asked for past each block, but the last
};

// clang-format off
const Shape kShapes[] = {
    {"LookAheadIntoTheNextSlot",   100'000, 1000, 7, 1},
    {"NoLookAhead",                100'000, 1000, 7, 0},
    {"LastSlotShort",               70'001, 1000, 7, 1},
    {"EndsOnASlotBoundary",         70'000, 1000, 7, 1},
    {"TwoSlots",                    14'000, 1000, 7, 1},
    {"OneByteOverOneSlot",           7'001, 1000, 7, 1},
    {"TinyBlocks",                   5'000,    3, 5, 1},
    {"MoreSlotsThanTheRingHolds", 1'000'003, 4096, 3, 1},
};
// clang-format on

class ReadAheadShapes : public ::testing::TestWithParam<Shape> {};

TEST_P(ReadAheadShapes, BlocksInOrderGiveTheFilesBytesInLargeReads) {
    const Shape& shape = GetParam();
    TempFolder folder;
    FaultySystemCalls calls;
    const std::string content = Pattern(shape.size);
    WriteFile(folder / "in", content);
    const std::size_t stride = shape.block * shape.blocks_per_slot;
    FileAccess files(calls, stride + shape.look_ahead);
    auto in = files.OpenRead(folder / "in");
    ASSERT_TRUE(in) << in.error().Message();
    in.value().StartReadAhead(stride, shape.look_ahead);

    for (std::size_t pos = 0; pos < shape.size; pos += shape.block) {
        const std::size_t n = std::min(shape.block, shape.size - pos);
        const std::size_t asked = pos + n < shape.size ? n + shape.look_ahead : n;
        auto bytes = in.value().ReadAt(static_cast<std::int64_t>(pos), asked);
        ASSERT_TRUE(bytes) << bytes.error().Message() << " at " << pos;
        ASSERT_EQ(content.substr(pos, asked), AsText(bytes.value())) << "at " << pos;
    }
    // A step back is answered too, by reading in place.
    auto again = in.value().ReadAt(0, shape.block);
    ASSERT_TRUE(again) << again.error().Message();
    EXPECT_EQ(content.substr(0, shape.block), AsText(again.value()));
    ASSERT_TRUE(in.value().Close());

    const std::size_t slots = (shape.size + stride - 1) / stride;
    EXPECT_LE(calls.count(Call::kPread), static_cast<int>(slots + 1));
    EXPECT_EQ(0, calls.open_descriptors());
}

INSTANTIATE_TEST_SUITE_P(Shapes, ReadAheadShapes, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& param_info) {
                             return std::string(param_info.param.name);
                         });

class ReadAheadFailures : public ::testing::Test {
protected:
    static constexpr std::size_t kBlock = 1000;
    static constexpr std::size_t kStride = 4 * kBlock;
    static constexpr std::size_t kSize = 40 * kBlock;

    ReadAheadFailures() { WriteFile(folder_ / "in", Pattern(kSize)); }

    Result<InputFile> OpenReadingAhead() {
        auto in = files_.OpenRead(folder_ / "in");
        if (in) {
            in.value().StartReadAhead(kStride, 1);
        }
        return in;
    }

    // The position of the first block that fails, or kSize when every block reads.
    std::size_t FirstFailingBlock(InputFile& in, std::string* message) {
        for (std::size_t pos = 0; pos < kSize; pos += kBlock) {
            const std::size_t asked = pos + kBlock < kSize ? kBlock + 1 : kBlock;
            auto bytes = in.ReadAt(static_cast<std::int64_t>(pos), asked);
            if (!bytes) {
                *message = bytes.error().Message();
                return pos;
            }
        }
        return kSize;
    }

    TempFolder folder_;
    FaultySystemCalls calls_;
    FileAccess files_{calls_, kStride + 1};
};

TEST_F(ReadAheadFailures, AFailedReadIsReportedAtTheFirstBlockOfItsSlot) {
    calls_.AddFault(Fault{Call::kPread, 3, EIO, folder_ / "in"});
    auto in = OpenReadingAhead();
    ASSERT_TRUE(in);
    std::string message;
    EXPECT_EQ(2 * kStride, FirstFailingBlock(in.value(), &message));
    EXPECT_EQ("cannot read '" + (folder_ / "in") + "': " + std::strerror(EIO), message);
}

TEST_F(ReadAheadFailures, AFileThatShrinksIsReportedNotPassedOffAsRead) {
    auto in = OpenReadingAhead();
    ASSERT_TRUE(in);
    std::filesystem::resize_file(folder_ / "in", kStride / 2);
    std::string message;
    // Slots read before the cut still answer; the first one read after it cannot.
    EXPECT_LT(FirstFailingBlock(in.value(), &message), kSize);
    EXPECT_NE(std::string::npos, message.find("ended early")) << message;
}

TEST_F(ReadAheadFailures, ClosingMidwayStopsTheReadingWhateverItWaitsFor) {
    for (const bool ring_full : {false, true}) {
        auto in = OpenReadingAhead();
        ASSERT_TRUE(in);
        ASSERT_TRUE(in.value().ReadAt(0, kBlock + 1));
        if (ring_full) {
            // Give the reading time to fill the ring and wait for slots to come back.
            usleep(20'000);
        }
        ASSERT_TRUE(in.value().Close());
    }
    EXPECT_EQ(0, calls_.open_descriptors());
}

} // namespace
} // namespace tarvel::platform
