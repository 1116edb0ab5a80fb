/*
 * Tests file reading and writing through a layer of system calls that can count, interrupt,
 * shorten or fail them. An input is opened and read by position through a buffer. An output needs
 * its folder opened first, is then written through a buffer of its own and gets its final name
 * when Publish succeeds. Further tests cover the threads that read ahead and write behind, the
 * error reported for each failing call, and how names and links lead to a file. Most tests compare
 * the finished file with the bytes they meant to write.
 */
#include "files/file_access.h"
#include "support/bytes_equal.h"
#include "support/faulty_system_calls.h"
#include "support/temp_folder.h"
#include "support/working_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <future>
#include <optional>
#include <random>
#include <sched.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace tarvel::files {
namespace {

using testing::Call;
using testing::Fault;
using testing::FaultySystemCalls;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

using testing::AsBytes;

std::string AsText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The letters repeat after 23 bytes, a length that shares no factor with the powers of two used as
// buffer sizes, so bytes read from or written to a wrong place show up in a comparison.
std::string Pattern(std::size_t n) {
    std::string text(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        text[i] = static_cast<char>('a' + i % 23);
    }
    return text;
}

// A new output "out" in the test's folder, written whole: folder holds the open output folder,
// which must outlive it.
Result<WholeOutput> CreateOut(FileAccess& files, const TempFolder& in,
                              std::optional<OutputFolder>& folder,
                              std::int64_t expected_size = std::int64_t{1} << 20) {
    auto opened = files.OpenFolder(in.path().string());
    if (!opened) {
        return opened.error();
    }
    // The folder is moved to its lasting place before the output is created from it. Creating the
    // output from the local result would tie it to an object that ends with this function.
    folder.emplace(std::move(opened).value());
    return files.CreateOutput(*folder, "out", in / "out", 0644, expected_size, false);
}

// The members are destroyed in reverse order, so the output folder closes while the system calls
// and the temporary folder still exist.
class FileLayerTest : public ::testing::Test {
protected:
    Result<WholeOutput> CreateOut(FileAccess& files,
                                  std::int64_t expected_size = std::int64_t{1} << 20) {
        // The qualified name is needed because the member function hides the free function of the
        // same name.
        return files::CreateOut(files, folder_, out_folder_, expected_size);
    }

    TempFolder folder_;
    FaultySystemCalls calls_;
    std::optional<OutputFolder> out_folder_;
};

TEST_F(FileLayerTest, ReadsAnyRangeThroughASmallBuffer) {
    const std::string content = Pattern(1000);
    WriteFile(folder_ / "in", content);
    FileAccess files(calls_, 64);
    auto in = files.OpenRead(folder_ / "in");
    ASSERT_TRUE(in) << in.error().Message();

    std::mt19937 random(7);
    for (int i = 0; i < 500; ++i) {
        // Lengths run from 0 to 64, the full buffer size, and the position is limited so that each
        // range ends within the content. Empty reads and reads up to the last byte are thus both
        // possible.
        const std::size_t n = random() % 65;
        const std::size_t pos = random() % (content.size() - n + 1);
        auto bytes = in.value().ReadAt(static_cast<std::int64_t>(pos), n);
        ASSERT_TRUE(bytes) << bytes.error().Message();
        ASSERT_EQ(content.substr(pos, n), AsText(bytes.value())) << "pos " << pos << " n " << n;
    }
}

TEST_F(FileLayerTest, SmallSequentialReadsReachTheKernelAsLargeOnes) {
    WriteFile(folder_ / "in", Pattern(100000));
    FileAccess files(calls_, 8192);
    auto in = files.OpenRead(folder_ / "in");
    ASSERT_TRUE(in);
    for (std::int64_t pos = 0; pos + 22 <= 100000; pos += 22) {
        ASSERT_TRUE(in.value().ReadAt(pos, 22));
    }
    // About 4,545 small reads may cost no more than 100000 / 8000 + 2 = 14 calls. Dividing by 8000
    // rather than 8192 leaves room for refills that advance by a little less than a full buffer.
    EXPECT_LE(calls_.count(Call::kPread), 100000 / 8000 + 2);
}

TEST_F(FileLayerTest, AReadPastTheEndIsAnErrorNamingTheFile) {
    WriteFile(folder_ / "in", "abc");
    FileAccess files(calls_, 16);
    auto in = files.OpenRead(folder_ / "in");
    ASSERT_TRUE(in);
    // The range starts inside the three bytes and runs past them; it must fail as a whole instead
    // of giving back the two bytes that exist.
    auto bytes = in.value().ReadAt(1, 5);
    ASSERT_FALSE(bytes);
    EXPECT_EQ("read", bytes.error().operation);
    EXPECT_EQ(folder_ / "in", bytes.error().path);
}

TEST_F(FileLayerTest, InterruptedReadsAndWritesAndShortWritesGoOn) {
    const std::string content = Pattern(50000);
    WriteFile(folder_ / "in", content);
    calls_.InterruptEveryCall(true);
    // A buffer of 4,096 bytes now needs at least five writes, so the rest of a short write has to
    // be written from the right place.
    calls_.LimitWrites(1000);
    FileAccess files(calls_, 4096);
    auto in = files.OpenRead(folder_ / "in");
    ASSERT_TRUE(in) << in.error().Message();
    auto out = CreateOut(files);
    ASSERT_TRUE(out) << out.error().Message();
    for (std::int64_t pos = 0; pos < 50000; pos += 1000) {
        auto bytes = in.value().ReadAt(pos, 1000);
        ASSERT_TRUE(bytes) << bytes.error().Message();
        ASSERT_TRUE(out.value().file().Write(bytes.value()));
    }
    ASSERT_TRUE(out.value().Publish());
    EXPECT_EQ(content, ReadFile(folder_ / "out"));
}

TEST_F(FileLayerTest, WritesAtEarlierPositionsLandWhereTheyBelong) {
    FileAccess files(calls_, 16);
    auto opened = CreateOut(files);
    ASSERT_TRUE(opened);
    OutputFile& out = opened.value().file();
    // The digits end at position 10. The ten letters written at 9 replace the digit 9 and end at
    // 19, and "xy" at 18 replaces the J and ends at 20, so a step back overwrites and does not
    // insert.
    ASSERT_TRUE(out.Write(AsBytes("0123456789")));
    ASSERT_TRUE(out.WriteAt(9, AsBytes("ABCDEFGHIJ"))); // one step back, then past the buffer
    ASSERT_TRUE(out.WriteAt(18, AsBytes("xy")));        // back over bytes already flushed
    EXPECT_EQ(20, out.position());
    ASSERT_TRUE(out.Write(AsBytes(Pattern(40)))); // larger than the buffer
    ASSERT_TRUE(opened.value().Publish());
    EXPECT_EQ("012345678ABCDEFGHIxy" + Pattern(40), ReadFile(folder_ / "out"));
}

TEST_F(FileLayerTest, ReserveAndCommitWriteStraightFromTheBuffer) {
    FileAccess files(calls_, 32);
    auto opened = CreateOut(files);
    ASSERT_TRUE(opened);
    OutputFile& out = opened.value().file();
    // Ten rounds of 7 bytes make 70, more than the 32-byte buffer holds, so reserving has to make
    // room by writing out what was committed before.
    for (int i = 0; i < 10; ++i) {
        auto room = out.Reserve(out.position(), 20);
        ASSERT_TRUE(room);
        for (std::size_t j = 0; j < 7; ++j) {
            room.value()[j] = static_cast<std::uint8_t>('0' + i);
        }
        // Only the 7 committed bytes count, although 20 were reserved; the next round starts right
        // after them.
        out.Commit(out.position(), 7);
    }
    ASSERT_TRUE(opened.value().Publish());
    std::string expected;
    for (int i = 0; i < 10; ++i) {
        expected += std::string(7, static_cast<char>('0' + i));
    }
    EXPECT_EQ(expected, ReadFile(folder_ / "out"));
}

// The kernel's copies between the page cache and a buffer that sits a few bytes off the file's
// offset within a page run several times slower, so every buffer holds its bytes at their file
// offset within the page: reads in place at odd positions, reads ahead, writes that step back,
// and full buffers written behind.
TEST_F(FileLayerTest, EveryReadAndWriteUsesMemoryAtTheFilesOffsetWithinAPage) {
    // Neither size is a multiple of a page, so the offsets within the page change from block to
    // block and a buffer that always starts at a page boundary would be noticed.
    constexpr std::size_t kBuffer = 10'000;
    constexpr std::size_t kBlock = 3'001;
    const std::string content = Pattern(20 * kBuffer + 77);
    WriteFile(folder_ / "in", content);
    FileAccess files(calls_, kBuffer);
    auto in = files.OpenRead(folder_ / "in");
    ASSERT_TRUE(in);
    // These two reads come before reading ahead starts, so the plain way of reading is covered as
    // well.
    ASSERT_TRUE(in.value().ReadAt(5, 100));
    ASSERT_TRUE(in.value().ReadAt(kBuffer + 13, 100));
    in.value().StartReadAhead(3 * kBlock, 1);
    auto out = CreateOut(files, static_cast<std::int64_t>(content.size()));
    ASSERT_TRUE(out);

    std::int64_t write_pos = 0;
    for (std::size_t pos = 0; pos < content.size(); pos += kBlock) {
        // The last block is shorter: 200,077 bytes are 66 blocks of 3,001 and a rest of 2,011.
        const std::size_t n = std::min(kBlock, content.size() - pos);
        auto bytes = in.value().ReadAt(static_cast<std::int64_t>(pos), n);
        ASSERT_TRUE(bytes) << bytes.error().Message();
        // Each block lands one byte back over the last one, as a mended CR LF pair does.
        write_pos -= write_pos > 0 ? 1 : 0;
        ASSERT_TRUE(out.value().file().WriteAt(write_pos, bytes.value()));
        write_pos += static_cast<std::int64_t>(n);
    }
    ASSERT_TRUE(out.value().Publish());
    ASSERT_TRUE(in.value().Close());
    // Every block but the first steps back one byte. With 67 blocks that is 66 bytes, which is
    // also the whole-number quotient of size and block, so 200,011 bytes remain.
    EXPECT_EQ(content.size() - content.size() / kBlock, ReadFile(folder_ / "out").size());
    // This makes sure that the output was written in several pieces; otherwise the count of zero
    // below would say little.
    EXPECT_GT(calls_.count(Call::kPwrite), 2);
    EXPECT_EQ(0, calls_.page_mismatched_transfers());
}

// A process that may run on one processor only reads and writes a large file on its own thread:
// a thread reading ahead or writing behind would only take turns with it. With more processors
// both do run beside it, and on one processor too where the threads are asked for.
TEST_F(FileLayerTest, OnOneProcessorTheFileIsReadAndWrittenInLine) {
    constexpr std::size_t kBuffer = 10'000;
    const std::string content = Pattern(20 * kBuffer);
    WriteFile(folder_ / "in", content);
    // The processors given to this thread are saved, both to pick one from them and to restore
    // them after each case.
    cpu_set_t given;
    CPU_ZERO(&given);
    ASSERT_EQ(0, sched_getaffinity(0, sizeof given, &given));
    cpu_set_t one;
    CPU_ZERO(&one);
    // The first permitted processor is taken, since processor 0 need not be among those given to
    // the process.
    for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &given)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    // in_line says whether reads and writes are expected on the test's own thread. It is true only
    // for one processor without a request for threads.
    struct Case {
        const char* what;
        bool one_processor;
        FileThreads threads;
        bool in_line;
    };
    const Case cases[] = {
        {"one processor", true, FileThreads::kUnlessOneProcessor, true},
        {"one processor, threads asked for", true, FileThreads::kAlways, false},
        {"all processors given", false, FileThreads::kUnlessOneProcessor, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.one_processor && CPU_COUNT(&given) < 2) {
            continue; // all that is given is one processor
        }
        // The affinity is this thread's; a thread started meanwhile inherits it.
        ASSERT_EQ(0, sched_setaffinity(0, sizeof(cpu_set_t), c.one_processor ? &one : &given));
        const std::thread::id here = std::this_thread::get_id();
        std::thread::id read_on;
        std::thread::id written_on;
        // The hooks note which thread makes the call. Comparing that id with the test's own tells
        // work done in line from work done beside it.
        calls_.BeforeCall(Call::kPread, 3, [&] { read_on = std::this_thread::get_id(); });
        // Each case has its own FileAccess, created after the affinity is set, so it can only find
        // the processors meant for the case.
        FileAccess files(calls_, kBuffer, c.threads);
        auto in = files.OpenRead(folder_ / "in");
        ASSERT_TRUE(in);
        in.value().StartReadAhead(kBuffer, 1);
        auto out = CreateOut(files, static_cast<std::int64_t>(content.size()));
        ASSERT_TRUE(out);
        for (std::size_t pos = 0; pos < content.size(); pos += kBuffer) {
            auto bytes = in.value().ReadAt(static_cast<std::int64_t>(pos), kBuffer);
            ASSERT_TRUE(bytes) << bytes.error().Message();
            if (pos == 4 * kBuffer) {
                calls_.BeforeCall(Call::kPwrite, 1,
                                  [&] { written_on = std::this_thread::get_id(); });
            }
            ASSERT_TRUE(out.value().file().WriteAt(static_cast<std::int64_t>(pos), bytes.value()));
        }
        ASSERT_TRUE(out.value().Publish());
        ASSERT_TRUE(in.value().Close());
        // The affinity is restored before the results are checked, so later cases and tests don't
        // stay on one processor.
        ASSERT_EQ(0, sched_setaffinity(0, sizeof given, &given));
        EXPECT_EQ(content, ReadFile(folder_ / "out"));
        EXPECT_EQ(c.in_line, read_on == here);
        EXPECT_EQ(c.in_line, written_on == here);
        // The output is removed so that the next case creates and reads back a file of its own.
        ASSERT_EQ(0, unlink((folder_ / "out").c_str()));
    }
}

// Buffers handed to the writer behind wait in its queue, and each is filled again only once it
// is written: with the first write held until the owner waits for room in the queue, every
// buffer still lands as it was filled.
TEST_F(FileLayerTest, ABufferQueuedToBeWrittenIsNotFilledAgainBeforeItIsWritten) {
    constexpr std::size_t kBuffer = 10'000;
    // Eight full buffers and 5 more bytes give the queue enough to fill up while the first write
    // is held, and end with a buffer that is only partly filled.
    const std::string content = Pattern(8 * kBuffer + 5);
    // Written behind on one processor too.
    FileAccess files(calls_, kBuffer, FileThreads::kAlways);
    auto out = CreateOut(files, static_cast<std::int64_t>(content.size()));
    ASSERT_TRUE(out);
    std::promise<void> owner_waits;
    // The hook captures the future by copy, which a plain std::future does not allow; a shared one
    // does.
    const std::shared_future<void> first_write_may_go = owner_waits.get_future().share();
    bool released = false;
    // This holds the first write until the owner has to wait. It needs a separate writing thread:
    // in line, the owner itself would be stuck here, waiting for a signal that only it can give.
    calls_.BeforeCall(Call::kPwrite, 1, [first_write_may_go] { first_write_may_go.wait(); });
    out.value().file().SetWhileWaiting([&] {
        // The callback may run more than once, but a promise can be fulfilled only once; a second
        // set_value would throw.
        if (!std::exchange(released, true)) {
            owner_waits.set_value();
        }
    });
    for (std::size_t pos = 0; pos < content.size(); pos += kBuffer) {
        const std::string_view piece = std::string_view(content).substr(pos, kBuffer);
        ASSERT_TRUE(out.value().file().WriteAt(static_cast<std::int64_t>(pos), AsBytes(piece)));
    }
    ASSERT_TRUE(out.value().Publish());
    EXPECT_TRUE(released) << "the owner never waited for the queue";
    EXPECT_EQ(content, ReadFile(folder_ / "out"));
}

TEST_F(FileLayerTest, EveryFailureIsReportedWithTheSystemsReason) {
    WriteFile(folder_ / "in", Pattern(100));
    struct Case {
        const char* what;
        Fault fault;
        const char* operation;
    };
    // The number in a fault says which call of that kind fails. The input is opened first and the
    // output folder second, so failing the second open hits the folder. The last column is the
    // operation that the error must name, which is not always the system call: a failing link is
    // reported as "create".
    const Case cases[] = {
        {"open input", {Call::kOpen, 1, EACCES, "in"}, "open"},
        {"open the output folder", {Call::kOpen, 2, EACCES, ""}, "open"},
        {"create the temporary", {Call::kOpenat, 1, EROFS, ""}, "create"},
        {"read", {Call::kPread, 1, EIO, "in"}, "read"},
        {"write at flush", {Call::kPwrite, 1, ENOSPC, ""}, "write"},
        {"name the output", {Call::kLinkat, 1, EDQUOT, ""}, "create"},
        {"close output", {Call::kClose, 1, EIO, ""}, "close"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh system calls for each case make the counting of calls and open descriptors start
        // anew.
        FaultySystemCalls calls;
        calls.AddFault(c.fault);
        FileAccess files(calls, 4096);
        std::optional<OutputFolder> out_folder;
        // The lambda returns the first error it meets. Input and output are local to it, so both
        // are already destroyed when the results are checked.
        auto run = [&]() -> Status {
            auto in = files.OpenRead(folder_ / "in");
            if (!in) {
                return in.error();
            }
            auto out = files::CreateOut(files, folder_, out_folder);
            if (!out) {
                return out.error();
            }
            auto bytes = in.value().ReadAt(0, 100);
            if (!bytes) {
                return bytes.error();
            }
            // The 100 bytes fit into the 4,096-byte buffer, so a failing write shows up only when
            // Publish flushes it.
            if (Status written = out.value().file().Write(bytes.value()); !written) {
                return written;
            }
            return out.value().Publish();
        };
        const Status status = run();
        ASSERT_FALSE(status);
        EXPECT_EQ(c.operation, status.error().operation);
        EXPECT_EQ(std::string(std::strerror(c.fault.errno_value)), status.error().reason);
        EXPECT_NE(std::string::npos, status.error().Message().find(status.error().path));
        // Whatever step failed, no file may appear under the final name.
        EXPECT_FALSE(testing::Exists(folder_ / "out"));
        // The folder lives outside the lambda and still holds its descriptor, so it has to be
        // closed before the open ones are counted.
        out_folder.reset();
        EXPECT_EQ(0, calls.open_descriptors());
    }
}

TEST_F(FileLayerTest, OnlyRegularFilesAreOpenedForReading) {
    // A plain open of a pipe for reading waits until some process opens it for writing, and
    // nothing does so here.
    ASSERT_EQ(0, mkfifo((folder_ / "pipe").c_str(), 0600));
    FileAccess files(calls_);
    auto folder = files.OpenRead(folder_.path().string());
    ASSERT_FALSE(folder);
    EXPECT_EQ(std::strerror(EISDIR), folder.error().reason);
    auto pipe = files.OpenRead(folder_ / "pipe"); // must not block
    ASSERT_FALSE(pipe);
    EXPECT_EQ("not a regular file", pipe.error().reason);
    auto missing = files.OpenRead(folder_ / "missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ("cannot open '" + (folder_ / "missing") + "': No such file or directory",
              missing.error().Message());
}

TEST_F(FileLayerTest, IdentityFollowsLinksAndTellsMissingFiles) {
    WriteFile(folder_ / "a", "x");
    ASSERT_EQ(0, symlink((folder_ / "a").c_str(), (folder_ / "soft").c_str()));
    ASSERT_EQ(0, link((folder_ / "a").c_str(), (folder_ / "hard").c_str()));
    // This file has the same content as the first, so telling them apart can't rest on what they
    // contain.
    WriteFile(folder_ / "b", "x");
    FileAccess files(calls_);
    const auto a = files.Identity(folder_ / "a").value();
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a, files.Identity(folder_ / "soft").value());
    EXPECT_EQ(a, files.Identity(folder_ / "hard").value());
    EXPECT_EQ(a, files.Identity(folder_ / "./a").value());
    EXPECT_NE(a, files.Identity(folder_ / "b").value());
    // A missing file is not an error here: the call succeeds and gives an empty optional.
    EXPECT_FALSE(files.Identity(folder_ / "missing").value().has_value());
    EXPECT_TRUE(files.FolderExists(folder_.path().string()));
    EXPECT_FALSE(files.FolderExists(folder_ / "a"));
}

// In place a file is replaced where it really stands: the links at the end of its name are
// followed to the file, each relative to its own folder; a relative name stays relative, so a
// working folder deeper than PATH_MAX works, and a chain of links ends as the kernel ends it.
TEST_F(FileLayerTest, ResolveFollowsTheLinksToTheFileAndKeepsRelativeNamesRelative) {
    WriteFile(folder_ / "shallow", "s");
    const testing::DeepFolder deep(folder_.path().string());
    // From here on relative names refer to the deep folder. The change is declared after the
    // folder and so is undone before the folder goes.
    const testing::WorkingFolderChange into(deep.fd());
    WriteFile("f", "f");
    ASSERT_EQ(0, mkdir("sub", 0700));
    // A link's target counts from the folder of the link itself: "../f" inside sub means the file
    // f next to sub.
    ASSERT_EQ(0, symlink("../f", "sub/l2"));
    ASSERT_EQ(0, symlink("sub/l2", "l1"));
    ASSERT_EQ(0, symlink((folder_ / "shallow").c_str(), "abs"));
    ASSERT_EQ(0, symlink("loop2", "loop1"));
    ASSERT_EQ(0, symlink("loop1", "loop2"));
    ASSERT_EQ(0, symlink("nowhere", "dangling"));
    // c40 is 40 links away from f, the most one lookup follows; c41 one more.
    ASSERT_EQ(0, symlink("f", "c1"));
    for (int i = 2; i <= 41; ++i) {
        ASSERT_EQ(
            0, symlink(("c" + std::to_string(i - 1)).c_str(), ("c" + std::to_string(i)).c_str()));
    }
    struct Case {
        std::string path;
        std::string resolved; // empty: it fails with the message
        std::string message;
    };
    const std::string loop = ": Too many levels of symbolic links";
    // For "l1" the link gives "sub/l2"; that one's target "../f" is put behind its folder "sub/",
    // which makes "sub/../f". The dots are kept and not shortened. An absolute target such as that
    // of "abs" replaces the name altogether, and a name without links comes back just as it was
    // given, "./f" included.
    const Case cases[] = {
        {"f", "f", ""},
        {"./f", "./f", ""},
        {"sub/../f", "sub/../f", ""},
        {"l1", "sub/../f", ""},
        {"sub/l2", "sub/../f", ""},
        {"abs", folder_ / "shallow", ""},
        {"c40", "f", ""},
        {"c41", "", "cannot look up 'c41'" + loop},
        {"loop1", "", "cannot look up 'loop1'" + loop},
        {"dangling", "", "cannot look up 'dangling': No such file or directory"},
        {"f/", "", "cannot look up 'f/': Not a directory"},
    };
    FileAccess files(calls_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Result<std::string> resolved = files.Resolve(c.path);
        if (c.resolved.empty()) {
            ASSERT_FALSE(resolved) << resolved.value();
            EXPECT_EQ(c.message, resolved.error().Message());
            continue;
        }
        ASSERT_TRUE(resolved) << resolved.error().Message();
        EXPECT_EQ(c.resolved, resolved.value());
        struct stat named {};
        struct stat standing {};
        // stat follows links and lstat does not. Together they show that the resolved name is
        // itself a regular file, not one more link, and that it is the file the original name
        // leads to.
        ASSERT_EQ(0, stat(c.path.c_str(), &named));
        ASSERT_EQ(0, lstat(resolved.value().c_str(), &standing));
        EXPECT_TRUE(S_ISREG(standing.st_mode));
        EXPECT_EQ(named.st_ino, standing.st_ino);
    }
    // This confirms that the folder really was deeper than PATH_MAX, without which the cases above
    // would not show that long working folders work.
    EXPECT_GT(deep.path_length(), std::size_t{PATH_MAX});
}

} // namespace
} // namespace tarvel::files
