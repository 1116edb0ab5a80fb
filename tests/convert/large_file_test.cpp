// Inputs beyond 4 GiB: sizes and positions must not wrap at 32 bits. Opt-in, since it writes
// more than 8 GiB: run with TARVEL_LARGE_TESTS=1.

#include "converter_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace tarvel::convert {
namespace {

constexpr std::int64_t kGiB = std::int64_t{1} << 30;

void PutAt(int fd, std::int64_t pos, std::string_view bytes) {
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()),
              pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(pos)));
}

std::string GetAt(const std::string& path, std::int64_t pos, std::size_t n) {
    const int fd = open(path.c_str(), O_RDONLY);
    std::string bytes(n, '\0');
    const ssize_t got = pread(fd, bytes.data(), n, static_cast<off_t>(pos));
    close(fd);
    bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    return bytes;
}

TEST_F(ConverterTest, FilesLargerThanFourGibibytesConvert) {
    if (std::getenv("TARVEL_LARGE_TESTS") == nullptr) {
        GTEST_SKIP() << "set TARVEL_LARGE_TESTS=1 to run (writes about 9 GiB)";
    }
    // A sparse input of zero bytes with line breaks where 32-bit sizes and positions would wrap:
    // a CR LF pair straddling 4 GiB, lone LFs just past 2 GiB and 4 GiB, and one at the end.
    const std::int64_t length = 4 * kGiB + 1000;
    {
        const int fd = open(in_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(0, ftruncate(fd, static_cast<off_t>(length)));
        PutAt(fd, 2 * kGiB, "\n");
        PutAt(fd, 4 * kGiB - 1, "\r\n");
        PutAt(fd, 4 * kGiB + 10, "\n");
        PutAt(fd, length - 1, "\n");
        close(fd);
    }

    ASSERT_TRUE(Convert(Direction::kLfToCrLf, in_, out_));
    // Three lone LFs gain a CR each; the pair stays.
    EXPECT_EQ(length + 3, std::filesystem::file_size(out_));
    EXPECT_EQ(std::string("\0\r\n\0", 4), GetAt(out_, 2 * kGiB - 1, 4));
    EXPECT_EQ(std::string("\0\r\n\0", 4), GetAt(out_, 4 * kGiB - 1, 4));
    EXPECT_EQ("\r\n", GetAt(out_, length + 1, 2));

    ASSERT_TRUE(Convert(Direction::kCrLfToLf, in_, out_));
    EXPECT_EQ(length - 1, std::filesystem::file_size(out_));
    EXPECT_EQ(std::string("\0\n\0", 3), GetAt(out_, 4 * kGiB - 2, 3));
    EXPECT_EQ("\n", GetAt(out_, length - 2, 1));
    std::filesystem::remove(out_);
    std::filesystem::remove(in_);
}

} // namespace
} // namespace tarvel::convert
