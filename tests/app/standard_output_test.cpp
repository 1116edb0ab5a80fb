/*
 * Checks StandardOutput on real descriptors: a pipe shows that the bytes arrive whole, and a
 * device that refuses writes shows that Close() returns the error.
 */
#include "app/standard_output.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace tarvel::app {
namespace {

// Many times the buffer, in pieces that do not fit it evenly: every byte arrives, in order.
TEST(StandardOutputTest, EveryByteReachesTheDescriptorInOrder) {
    std::array<int, 2> pipe_fds{};
    ASSERT_EQ(0, pipe2(pipe_fds.data(), O_CLOEXEC));
    std::string received;
    // Reads while the test writes, since a pipe holds only so much and a full one would block the
    // writer.
    std::thread reader([&] {
        std::array<char, 4096> chunk{};
        for (ssize_t got = 0; (got = read(pipe_fds[0], chunk.data(), chunk.size())) > 0;) {
            received.append(chunk.data(), static_cast<std::size_t>(got));
        }
    });
    std::string sent;
    StandardOutput out(pipe_fds[1]);
    for (int i = 0; i < 20'000; ++i) {
        const std::string piece = std::to_string(i) + (i % 7 == 0 ? "\n" : " ");
        out.stream() << piece;
        sent += piece;
    }
    // Close() comes before join(): the reader's loop ends only once the write end is closed.
    EXPECT_EQ(0, out.Close());
    reader.join();
    close(pipe_fds[0]);
    EXPECT_EQ(sent, received);
}

TEST(StandardOutputTest, AFailedWriteIsKeptWithItsReason) {
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    StandardOutput out(full);
    // The flush forces the failing write before Close(), so the error has to outlast later output.
    out.stream() << "Done!\n" << std::flush;
    out.stream() << "more\n";
    EXPECT_EQ(ENOSPC, out.Close());
}

} // namespace
} // namespace tarvel::app
