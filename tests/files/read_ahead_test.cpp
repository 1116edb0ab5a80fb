// Reading ahead on a thread of its own must give exactly the bytes reading in place gives, report
// a failed or short read at the block it spoils, never before, and never leave its owner waiting.

#include "files/file_access.h"
#include "files/read_ahead.h"
#include "support/faulty_system_calls.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <latch>
#include <span>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace tarvel::files {
namespace {

using testing::Call;
using testing::Fault;
using testing::FaultySystemCalls;
using testing::TempFolder;
using testing::WriteFile;

// The reading ahead itself, on one processor too, where a file would be read in place.
constexpr FileThreads kReadingAhead = FileThreads::kAlways;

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
    FileAccess files(calls, stride + shape.look_ahead, kReadingAhead);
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
    FileAccess files_{calls_, kStride + 1, kReadingAhead};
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

// Whether thread tid of this process sleeps in a futex wait (a condition variable, a contended
// mutex, a join), as the kernel shows it. Reads into buffers on the stack: the caller allocates
// nothing, so it never holds a lock the thread looked at might wait for.
bool SleepsOnAFutex(pid_t tid) {
    const auto read_task_file = [tid](const char* name, std::span<char> text) {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/task/%d/%s", static_cast<int>(tid), name);
        const int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        const ssize_t got = read(fd, text.data(), text.size() - 1);
        close(fd);
        text[got > 0 ? static_cast<std::size_t>(got) : 0] = '\0';
        return got > 0;
    };
    std::array<char, 512> stat{};
    std::array<char, 256> call{};
    if (!read_task_file("stat", stat) || !read_task_file("syscall", call)) {
        return false;
    }
    // "tid (name) S ...": the state follows the name's closing bracket.
    const char* name_end = std::strrchr(stat.data(), ')');
    return name_end != nullptr && name_end[1] == ' ' && name_end[2] == 'S' &&
           std::atol(call.data()) == SYS_futex;
}

// Waits until thread tid sleeps on a futex, a state it keeps until another thread wakes it: the
// wait ends whatever the scheduler does. A minute without it fails.
::testing::AssertionResult FallsAsleepOnAFutex(pid_t tid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!SleepsOnAFutex(tid)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return ::testing::AssertionFailure() << "thread " << tid << " never waited";
        }
        std::this_thread::yield();
    }
    return ::testing::AssertionSuccess();
}

// The reading has filled the ring and waits for the owner to give a slot back: Close wakes it,
// and nothing is read after the four slots the ring holds.
TEST_F(ReadAheadFailures, ClosingWhileTheReadingWaitsForASlotWakesAndEndsIt) {
    std::atomic<pid_t> reader{0};
    calls_.BeforeCall(Call::kPread, 1, [&reader] { reader = gettid(); });
    auto in = OpenReadingAhead();
    ASSERT_TRUE(in);
    ASSERT_TRUE(in.value().ReadAt(0, kBlock + 1));
    // The owner holds the first slot and takes no lock from here on, so the reading's only sleep
    // on a futex is its wait for a slot, once the ring is full.
    ASSERT_TRUE(FallsAsleepOnAFutex(reader));
    EXPECT_EQ(static_cast<int>(ReadAhead::kSlots), calls_.count(Call::kPread));
    ASSERT_TRUE(in.value().Close());
    EXPECT_EQ(static_cast<int>(ReadAhead::kSlots), calls_.count(Call::kPread));
    EXPECT_EQ(0, calls_.open_descriptors());
}

// The reading is held in the middle of a read while the owner closes the file: Close waits for
// that read and nothing is read after it.
TEST_F(ReadAheadFailures, ClosingWhileTheReadingIsInAReadWaitsForThatReadOnly) {
    std::latch held{1};
    std::latch release{1};
    calls_.BeforeCall(Call::kPread, 2, [&] {
        held.count_down();
        release.wait();
    });
    auto in = OpenReadingAhead();
    ASSERT_TRUE(in);
    ASSERT_TRUE(in.value().ReadAt(0, kBlock + 1));
    held.wait();
    const int reads = calls_.count(Call::kPread); // the held read is counted once it goes on
    std::atomic<pid_t> closing{0};
    std::latch started{1};
    Status closed;
    std::thread closer([&] {
        closing = gettid();
        started.count_down();
        closed = in.value().Close();
    });
    started.wait();
    // Asleep on a futex, the closing thread waits for the reading to end: it has asked it to stop.
    const ::testing::AssertionResult waiting = FallsAsleepOnAFutex(closing);
    release.count_down();
    closer.join();
    EXPECT_TRUE(waiting);
    EXPECT_TRUE(closed);
    EXPECT_EQ(reads + 1, calls_.count(Call::kPread)) << "reading went on after Close";
    EXPECT_EQ(0, calls_.open_descriptors());
}

} // namespace
} // namespace tarvel::files
