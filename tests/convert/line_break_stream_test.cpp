// The conversions of a stream give the bytes the reference model gives, whatever sizes its pieces
// come in (a CR at the end of a piece above all), with every kernel; through real pipes, short
// writes and interrupted calls change nothing, and a failed read or write says so. The writing
// runs on a thread of its own: a write held back keeps the reading a few blocks ahead at most.

#include "convert/line_break_stream.h"
#include "convert/mod_tarvel.h"
#include "files/file_access.h"
#include "files/one_processor.h"
#include "platform/unattended_desktop.h"
#include "support/bytes_equal.h"
#include "support/faulty_system_calls.h"
#include "support/mixed_text.h"
#include "support/reference_model.h"
#include "support/temp_folder.h"
#include "support/text_units.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sched.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tarvel::convert {
namespace {

using testing::BytesEqual;

std::string Model(StreamDirection direction, const std::string& input) {
    return direction == StreamDirection::kLfToCrLf ? testing::ModelLfToCrLf(input)
                                                   : testing::ModelCrLfToLf(input);
}

const char* Name(StreamDirection direction) {
    return direction == StreamDirection::kLfToCrLf ? "unix2dos" : "dos2unix";
}

// Bytes where line breaks crowd: CR, LF, a letter and NUL at random.
std::string Crowded(std::size_t size, std::mt19937& random) {
    static constexpr char kBytes[] = {'\r', '\n', 'x', '\r', '\n', '\0'};
    std::string text(size, 'x');
    for (char& c : text) {
        c = kBytes[random() % sizeof kBytes];
    }
    return text;
}

// Converts input given to the stream in pieces of the given sizes (the rest as the last one).
std::string InPieces(StreamDirection direction, Kernels kernels, const std::string& input,
                     const std::vector<std::size_t>& sizes) {
    LineBreakStream stream(direction, kernels);
    std::string output;
    std::size_t at = 0;
    auto feed = [&](std::size_t n, bool end) {
        std::vector<std::uint8_t> out(LineBreakStream::RoomFor(n));
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(input.data()) + at;
        const std::size_t k = stream.Convert(bytes, n, end, out.data());
        output.append(reinterpret_cast<const char*>(out.data()), k);
        at += n;
    };
    for (const std::size_t size : sizes) {
        feed(std::min(size, input.size() - at), false);
    }
    feed(input.size() - at, true);
    return output;
}

TEST(LineBreakStreamTest, AnySplitIntoPiecesGivesTheModelsBytes) {
    std::mt19937 random(17);
    for (const Kernels& kernels : AvailableKernels()) {
        for (const StreamDirection direction :
             {StreamDirection::kLfToCrLf, StreamDirection::kCrLfToLf}) {
            for (int round = 0; round < 200; ++round) {
                const std::string input =
                    round % 2 == 0
                        ? Crowded(random() % 300, random)
                        : testing::MixedText(random() % 5000, static_cast<std::uint32_t>(round));
                std::vector<std::size_t> sizes;
                // Pieces of one byte, of none, and of any size up to the whole.
                for (std::size_t total = 0; total < input.size();) {
                    const std::size_t size = round % 5 == 0 ? 1 : random() % 97;
                    sizes.push_back(size);
                    total += size;
                }
                SCOPED_TRACE(std::string(kernels.name) + ", " + Name(direction) + ", round " +
                             std::to_string(round));
                EXPECT_TRUE(BytesEqual(Model(direction, input),
                                       InPieces(direction, kernels, input, sizes)));
            }
        }
    }
}

// The cases that decide across a piece's end, one piece boundary after each byte.
TEST(LineBreakStreamTest, ALineBreakSplitBetweenPiecesIsDecidedByTheByteAfterIt) {
    const std::string cases[] = {"a\r", "a\r\nb", "\r\r\n", "\r\n\r", "\n\r\r\n\n", "\r", ""};
    for (const StreamDirection direction :
         {StreamDirection::kLfToCrLf, StreamDirection::kCrLfToLf}) {
        for (const std::string& input : cases) {
            for (std::size_t cut = 0; cut <= input.size(); ++cut) {
                SCOPED_TRACE(std::string(Name(direction)) + ", " + ::testing::PrintToString(input) +
                             " cut at " + std::to_string(cut));
                EXPECT_TRUE(BytesEqual(Model(direction, input),
                                       InPieces(direction, BestKernels(), input, {cut, 0})));
            }
        }
    }
}

// A pipe on either side: the input written in pieces of random sizes, the output read as it
// comes; the result is the model's, also with short writes and every call interrupted once.
class StreamThroughPipesTest : public ::testing::Test {
protected:
    // A pipe closed under a writer answers EPIPE, as in the program, which ignores SIGPIPE.
    void SetUp() override { previous_ = std::signal(SIGPIPE, SIG_IGN); }
    void TearDown() override { std::signal(SIGPIPE, previous_); }

    files::Result<StreamOutcome> Run(StreamDirection direction, const std::string& input,
                                     std::string& output, std::size_t block = 4096) {
        int in_pipe[2];
        int out_pipe[2];
        EXPECT_EQ(0, pipe(in_pipe));
        EXPECT_EQ(0, pipe(out_pipe));
        std::thread writer([&, fd = in_pipe[1]] {
            std::mt19937 random(5);
            for (std::size_t at = 0; at < input.size();) {
                const std::size_t n =
                    std::min<std::size_t>(1 + random() % 10'000, input.size() - at);
                const ssize_t wrote = write(fd, input.data() + at, n);
                if (wrote <= 0) {
                    break;
                }
                at += static_cast<std::size_t>(wrote);
            }
            close(fd);
        });
        std::thread reader([&, fd = out_pipe[0]] {
            char buffer[8192];
            for (ssize_t got = 0; (got = read(fd, buffer, sizeof buffer)) > 0;) {
                output.append(buffer, static_cast<std::size_t>(got));
            }
        });
        auto result = ConvertStream(direction, calls_, in_pipe[0], "standard input", out_pipe[1],
                                    "standard output", BestKernels(), block);
        close(out_pipe[1]);
        close(in_pipe[0]); // a writer still writing then fails and stops
        writer.join();
        reader.join();
        close(out_pipe[0]);
        return result;
    }

    testing::FaultySystemCalls calls_;
    void (*previous_)(int) = SIG_DFL;
};

TEST_F(StreamThroughPipesTest, TheOutputIsTheModelsWhateverTheReadsAndWritesTake) {
    const std::string input = testing::MixedText(3'000'000, 3) + std::string("\0\r", 2);
    struct Case {
        const char* what;
        std::size_t write_limit;
        bool interrupt;
        std::size_t block;
    };
    const Case cases[] = {{"plain", 0, false, 1 << 20},
                          {"short writes", 777, false, 4096},
                          {"interrupted calls", 0, true, 4096},
                          {"one-byte blocks", 0, false, 1}};
    for (const StreamDirection direction :
         {StreamDirection::kLfToCrLf, StreamDirection::kCrLfToLf}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(Name(direction)) + ", " + c.what);
            calls_.LimitWrites(c.write_limit);
            calls_.InterruptEveryCall(c.interrupt);
            std::string output;
            const std::string& fed = c.block == 1 ? input.substr(0, 20'000) : input;
            const auto result = Run(direction, fed, output, c.block);
            ASSERT_TRUE(result) << result.error().Message();
            EXPECT_TRUE(result.value().looks_binary || c.block == 1);
            EXPECT_TRUE(BytesEqual(Model(direction, fed), output));
        }
    }
}

// A text that begins with a UTF-16 or UTF-32 mark goes through the stream in its code units and
// comes out as the same bytes converted as a file would: pairs split between reads, a CR unit
// ending a read, units whose bytes hold 0D and 0A, and an odd byte at the end.
TEST_F(StreamThroughPipesTest, MarkedTextComesOutAsTheFileConversionGivesIt) {
    struct Mark {
        const char* name;
        std::string bytes;
        std::size_t width;
        bool little_endian;
    };
    const Mark marks[] = {{"UTF-16LE", "\xFF\xFE", 2, true},
                          {"UTF-16BE", "\xFE\xFF", 2, false},
                          {"UTF-32LE", std::string("\xFF\xFE\0\0", 4), 4, true},
                          {"UTF-32BE", std::string("\0\0\xFE\xFF", 4), 4, false}};
    testing::TempFolder folder;
    for (const Mark& mark : marks) {
        const auto unit = [&](std::uint32_t value) {
            std::string bytes(mark.width, '\0');
            for (std::size_t i = 0; i < mark.width; ++i) {
                const std::size_t shift = 8 * (mark.little_endian ? i : mark.width - 1 - i);
                bytes[i] = static_cast<char>((value >> shift) & 0xFFU);
            }
            return bytes;
        };
        std::mt19937 random(11);
        const std::uint32_t alphabet[] = {'a', '\r', '\n', 0x0D0A, 0x0A0D, 0x4E2D};
        std::string input = mark.bytes;
        for (int i = 0; i < 30'000; ++i) {
            input += unit(alphabet[random() % 6]);
        }
        input += unit('\r') + "\x01"; // a lone CR, then an odd byte at the end
        testing::WriteFile(folder / "in.txt", input);
        for (const StreamDirection direction :
             {StreamDirection::kLfToCrLf, StreamDirection::kCrLfToLf}) {
            files::FileAccess files(calls_);
            platform::UnattendedDesktop desktop;
            ConvertServices services{files, desktop};
            const std::string out = folder / "out.txt";
            const auto converted = direction == StreamDirection::kLfToCrLf
                                       ? ConvertLfToCrLf(folder / "in.txt", out, services)
                                       : ConvertCrLfToLf(folder / "in.txt", out, services);
            ASSERT_TRUE(converted) << converted.error().Message();
            const std::string expected = testing::ReadFile(out);
            for (const std::size_t block : {std::size_t{1}, std::size_t{5}, std::size_t{4096}}) {
                SCOPED_TRACE(std::string(mark.name) + ", " + Name(direction) + ", block " +
                             std::to_string(block));
                std::string output;
                const auto result = Run(direction, input, output, block);
                ASSERT_TRUE(result) << result.error().Message();
                EXPECT_FALSE(result.value().looks_binary);
                EXPECT_TRUE(BytesEqual(expected, output));
            }
        }
    }
}

TEST_F(StreamThroughPipesTest, AFailedReadOrWriteEndsItWithTheReason) {
    const std::string input = testing::MixedText(100'000, 9);
    struct Case {
        testing::Call call;
        int errno_value;
        std::string message;
    };
    const Case cases[] = {
        {testing::Call::kRead, EIO, "cannot read 'standard input': Input/output error"},
        {testing::Call::kWrite, EPIPE, "cannot write 'standard output': Broken pipe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        calls_.AddFault({c.call, 3, c.errno_value, ""});
        std::string output;
        const auto result = Run(StreamDirection::kLfToCrLf, input, output);
        ASSERT_FALSE(result);
        EXPECT_EQ(c.message, result.error().Message());
    }
}

// Unmarked text of a given encoding goes through the stream in its units, as the file conversion
// takes it, however short the reads: a pair split between reads, a CR ending one, a part of a
// unit at the end. The stream reads a file here, front to back as a pipe.
TEST(StreamOfGivenEncodingTest, UnmarkedTextComesOutAsTheFileConversionGivesIt) {
    testing::TempFolder folder;
    testing::FaultySystemCalls calls;
    for (const TextEncoding encoding : testing::kUnitEncodings) {
        std::mt19937 random(23);
        static const char32_t kUnits[] = {U'a', U'\r', U'\n', 0x0D0A, 0x0A0D, 0x4E2D};
        std::u32string units(5'000, U'a');
        for (char32_t& u : units) {
            u = kUnits[random() % std::size(kUnits)];
        }
        const std::string input = testing::UnitBytes(units + U"\r", encoding) + "\n";
        testing::WriteFile(folder / "in.txt", input);
        for (const StreamDirection direction :
             {StreamDirection::kLfToCrLf, StreamDirection::kCrLfToLf}) {
            files::FileAccess files(calls);
            platform::UnattendedDesktop desktop;
            ConvertServices services{files, desktop};
            services.given_encoding = encoding;
            const std::string copy = folder / "copy.txt";
            const auto converted = direction == StreamDirection::kLfToCrLf
                                       ? ConvertLfToCrLf(folder / "in.txt", copy, services)
                                       : ConvertCrLfToLf(folder / "in.txt", copy, services);
            ASSERT_TRUE(converted) << converted.error().Message();
            const std::string expected = testing::ReadFile(copy);
            ASSERT_NE(expected, input);
            for (const std::size_t block : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
                SCOPED_TRACE(std::string(EncodingName(encoding)) + ", " + Name(direction) +
                             ", block " + std::to_string(block));
                const int in = open((folder / "in.txt").c_str(), O_RDONLY | O_CLOEXEC);
                const int out = open((folder / "out.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                ASSERT_GE(in, 0);
                ASSERT_GE(out, 0);
                const auto result =
                    ConvertStream(direction, calls, in, "standard input", out, "standard output",
                                  BestKernels(), block, encoding);
                close(in);
                close(out);
                ASSERT_TRUE(result) << result.error().Message();
                EXPECT_FALSE(result.value().looks_binary);
                EXPECT_TRUE(BytesEqual(expected, testing::ReadFile(folder / "out.txt")));
            }
        }
    }
}

// A read that fails on the converting thread, a write that fails on the writing thread: each ends
// the stream with its reason, and a failed read only once everything converted before it is
// written, as reading and writing in turn would have left it.
TEST(StreamFromAFileTest, AFailedReadLeavesEverythingBeforeItWritten) {
    constexpr std::size_t kBlock = 4096;
    const std::string input = testing::MixedText(40 * kBlock, 4);
    testing::TempFolder folder;
    testing::WriteFile(folder / "in.txt", input);
    struct Case {
        testing::Call call;
        std::string message;
        std::size_t blocks_written; // the blocks read before the failure, all written
    };
    const Case cases[] = {
        {testing::Call::kRead, "cannot read 'standard input': Input/output error", 5},
        {testing::Call::kWrite, "cannot write 'standard output': Input/output error", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        testing::FaultySystemCalls calls;
        calls.AddFault({c.call, 6, EIO, ""});
        const int in_fd = open((folder / "in.txt").c_str(), O_RDONLY | O_CLOEXEC);
        const int out_fd =
            open((folder / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(in_fd, 0);
        ASSERT_GE(out_fd, 0);
        const auto result =
            ConvertStream(StreamDirection::kCrLfToLf, calls, in_fd, "standard input", out_fd,
                          "standard output", BestKernels(), kBlock);
        close(in_fd);
        close(out_fd);
        ASSERT_FALSE(result);
        EXPECT_EQ(c.message, result.error().Message());
        if (c.blocks_written > 0) {
            // No block of this text ends in a CR, so each one's bytes are out before the next.
            const std::string front = input.substr(0, c.blocks_written * kBlock);
            ASSERT_NE('\r', front.back());
            EXPECT_TRUE(
                BytesEqual(testing::ModelCrLfToLf(front), testing::ReadFile(folder / "out.txt")));
        }
    }
}

// A write that is held (a slow disk, a reader that does not read) holds the conversion back once
// the writer's few buffers are full: it waits rather than reading on into more memory, and goes
// on where it stopped when the write is let through.
TEST(StreamFromAFileTest, AWriteHeldBackStopsTheReadingAFewBlocksAhead) {
    if (files::OneProcessorOnly()) {
        GTEST_SKIP() << "on one processor the stream is written in line, with no thread to hold";
    }
    constexpr std::size_t kBlock = 4096;
    const std::string input = testing::MixedText(64 * kBlock, 6);
    testing::TempFolder folder;
    testing::WriteFile(folder / "in.txt", input);
    testing::FaultySystemCalls calls;
    std::mutex mutex;
    std::condition_variable opened;
    bool open_gate = false;
    calls.BeforeCall(testing::Call::kWrite, 1, [&] {
        std::unique_lock lock(mutex);
        opened.wait(lock, [&] { return open_gate; });
    });
    int reads_while_held = -1;
    const files::WhileWaiting at_the_gate = [&] {
        std::lock_guard lock(mutex);
        if (!open_gate) {
            reads_while_held = calls.count(testing::Call::kRead);
            open_gate = true;
            opened.notify_all();
        }
    };
    const int in_fd = open((folder / "in.txt").c_str(), O_RDONLY | O_CLOEXEC);
    const int out_fd =
        open((folder / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(in_fd, 0);
    ASSERT_GE(out_fd, 0);
    const auto result =
        ConvertStream(StreamDirection::kLfToCrLf, calls, in_fd, "standard input", out_fd,
                      "standard output", BestKernels(), kBlock, std::nullopt, at_the_gate);
    close(in_fd);
    close(out_fd);
    ASSERT_TRUE(result) << result.error().Message();
    // The writer's four buffers, filled from four reads, and the block read after them that
    // waits for a buffer: nothing read beyond it.
    EXPECT_EQ(5, reads_while_held);
    EXPECT_LE(calls.largest_write(), LineBreakStream::RoomFor(kBlock));
    EXPECT_TRUE(BytesEqual(testing::ModelLfToCrLf(input), testing::ReadFile(folder / "out.txt")));
}

// On one processor the writing is done in line, on the converting thread, which a thread of its
// own would only take turns with; the bytes are the same.
TEST(StreamFromAFileTest, OnOneProcessorTheStreamIsWrittenInLine) {
    cpu_set_t given;
    CPU_ZERO(&given);
    ASSERT_EQ(0, sched_getaffinity(0, sizeof given, &given));
    cpu_set_t one;
    CPU_ZERO(&one);
    for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &given)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    const std::string input = testing::MixedText(100'000, 8);
    testing::TempFolder folder;
    testing::WriteFile(folder / "in.txt", input);
    testing::FaultySystemCalls calls;
    std::thread::id written_on;
    calls.BeforeCall(testing::Call::kWrite, 2, [&] { written_on = std::this_thread::get_id(); });
    const int in_fd = open((folder / "in.txt").c_str(), O_RDONLY | O_CLOEXEC);
    const int out_fd =
        open((folder / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(in_fd, 0);
    ASSERT_GE(out_fd, 0);
    ASSERT_EQ(0, sched_setaffinity(0, sizeof one, &one));
    const auto result = ConvertStream(StreamDirection::kLfToCrLf, calls, in_fd, "standard input",
                                      out_fd, "standard output", BestKernels(), 4096);
    ASSERT_EQ(0, sched_setaffinity(0, sizeof given, &given));
    close(in_fd);
    close(out_fd);
    ASSERT_TRUE(result) << result.error().Message();
    EXPECT_EQ(std::this_thread::get_id(), written_on);
    EXPECT_TRUE(BytesEqual(testing::ModelLfToCrLf(input), testing::ReadFile(folder / "out.txt")));
}

} // namespace
} // namespace tarvel::convert
