/*
 * Checks both line-break converters on whole files: their bytes against hand-written tables or a
 * reference model, and their results, hand-overs, failures and file modes. Most tests write the
 * fixture's input file, convert it to the fixture's output path and read that back. Many inputs
 * are sized to put a line break on an edge, since unix2dos works in chunks of 16000 bytes and
 * dos2unix in chunks of 22. The fake desktop and the system calls are shared by all the
 * conversions of one test, so counts are compared as differences and armed faults must not leak
 * into the next round; tests that need counts from zero make their own objects. Tests that inject
 * faults, make links or check permission bits are left out on Windows.
 */
#include "converter_fixture.h"
#include "support/bytes_equal.h"
#include "support/mixed_text.h"
#include "support/reference_model.h"
#include "support/text_units.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarvel::convert {
namespace {

using testing::BytesEqual;
using testing::ReadFile;
using testing::WriteFile;

// Strings rather than characters, so that CR + LF joins two strings; adding two char values would
// give an integer.
const std::string CR = "\r";
const std::string LF = "\n";

// Filler without line breaks, which puts whatever follows it at offset n exactly.
std::string Letters(std::size_t n) {
    return std::string(n, 'A');
}

// One row of a rule table: the name goes into the failure trace, and the output is written out by
// hand so that these rules don't rest on the reference model.
struct ByteCase {
    const char* name;
    std::string in;
    std::string out;
};

// An LF without a CR before it and a CR without an LF after it both become CR LF, while a complete
// pair is kept. The converter must therefore know the next byte before it settles a CR, even
// across an edge: after 15999 letters the CR is the last byte of the first 16000-byte chunk and
// its LF opens the second. The same is tried at 175999, the last byte of eleven chunks.
TEST_F(ConverterTest, LfToCrLfByteRules) {
    const ByteCase cases[] = {
        {"empty", "", ""},
        {"one letter", "A", "A"},
        {"LF", LF, CR + LF},
        {"LF LF", LF + LF, CR + LF + CR + LF},
        {"CR LF stays", CR + LF, CR + LF},
        {"CR alone at the end of the file", CR, CR + LF},
        {"A CR", "A" + CR, "A" + CR + LF},
        {"A CR B", "A" + CR + "B", "A" + CR + LF + "B"},
        {"LF CR", LF + CR, CR + LF + CR + LF},
        {"CR CR LF", CR + CR + LF, CR + LF + CR + LF},
        {"CR LF split between chunks", Letters(15999) + CR + LF, Letters(15999) + CR + LF},
        {"lone CR ending a chunk", Letters(15999) + CR + "B", Letters(15999) + CR + LF + "B"},
        {"lone CR inside a chunk", Letters(15998) + CR + "BA", Letters(15998) + CR + LF + "BA"},
        {"LF opening the second chunk", Letters(16000) + LF, Letters(16000) + CR + LF},
        {"CR ending a hand-over block", Letters(175999) + CR + "B",
         Letters(175999) + CR + LF + "B"},
        {"CR LF split between blocks", Letters(175999) + CR + LF, Letters(175999) + CR + LF},
    };
    // The cases share one input and one output path, so from the second case on the conversion
    // also overwrites the result of the case before.
    for (const ByteCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(BytesEqual(c.out, ConvertBytes(Direction::kLfToCrLf, c.in)));
    }
}

// A CR goes away where an LF follows it directly; other CRs and all LFs stay. The output is not
// converted again: CR CR LF loses its second CR and ends as CR LF, not as LF. After 21 letters a
// CR is the last byte of the first 22-byte chunk, and after 247807 letters it is the last byte of
// 1024 times eleven chunks.
TEST_F(ConverterTest, CrLfToLfByteRules) {
    const ByteCase cases[] = {
        {"empty", "", ""},
        {"one letter", "A", "A"},
        {"LF stays", LF, LF},
        {"CR stays", CR, CR},
        {"LF CR stays", LF + CR, LF + CR},
        {"CR LF", CR + LF, LF},
        {"CR LF CR LF", CR + LF + CR + LF, LF + LF},
        {"CR CR LF", CR + CR + LF, CR + LF},
        {"pair inside one chunk", Letters(20) + CR + LF, Letters(20) + LF},
        {"pair split between chunks", Letters(21) + CR + LF, Letters(21) + LF},
        {"CR CR LF across chunks", Letters(21) + CR + CR + LF, Letters(21) + CR + LF},
        {"two split pairs", Letters(21) + CR + LF + Letters(21) + CR + LF,
         Letters(21) + LF + Letters(21) + LF},
        {"thirty pairs",
         [] {
             // Built in place because the string constructor can repeat one character but not a
             // pair. The 60 bytes run over several chunks and must shrink to 30.
             std::string s;
             for (int i = 0; i < 30; ++i) {
                 s += CR + LF;
             }
             return s;
         }(),
         std::string(30, '\n')},
        {"pair split between blocks", Letters(247807) + CR + LF + "A", Letters(247807) + LF + "A"},
    };
    for (const ByteCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(BytesEqual(c.out, ConvertBytes(Direction::kCrLfToLf, c.in)));
    }
}

// A NUL byte anywhere marks the input as looking binary; the bytes are converted all the same.
// Each file is judged on its own bytes, whatever was converted before it.
TEST_F(ConverterTest, ANulByteAnywhereMarksTheInputAsLookingBinary) {
    // Made with a length, because a string built from the literal "\0" would stop at the NUL and
    // be empty.
    const std::string nul(1, '\0');
    struct Case {
        const char* what;
        std::string in;
        bool looks_binary;
    };
    // The order matters: plain text comes right after a binary file, so a mark carried over from
    // one conversion to the next would show. The long rows put the NUL where a search could miss
    // it: in the last byte of a block, in the first byte of the next, and at the very end of the
    // file.
    const Case cases[] = {
        {"empty", "", false},
        {"NUL first", nul + "a" + LF, true},
        {"plain text after a binary file", "a" + CR + LF + "b" + LF + CR, false},
        {"NUL as the very last byte, many blocks in", Letters(600000) + LF + nul, true},
        {"NUL ending the first unix2dos block", Letters(175999) + nul + LF, true},
        {"NUL opening the second unix2dos block", Letters(176000) + nul, true},
        {"NUL ending the first dos2unix block", Letters(247807) + nul + CR + LF, true},
        {"NUL between the CR and LF of a split pair", Letters(21) + CR + nul + LF, true},
        {"only line breaks", std::string(300000, '\n') + CR, false},
    };
    for (Direction direction : {Direction::kLfToCrLf, Direction::kCrLfToLf}) {
        // 4099 is a multiple of neither chunk size, so the file buffers end in other places than
        // the chunks do.
        for (std::size_t buffer : {std::size_t{4099}, files::FileAccess::kDefaultBufferSize}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.what) + ", " + Name(direction) + ", buffer " +
                             std::to_string(buffer));
                WriteFile(in_, c.in);
                auto result = Convert(direction, in_, out_, buffer);
                ASSERT_TRUE(result) << result.error().Message();
                // Looking binary is a remark on the result, not a failure: the conversion still
                // runs to its end, and the model's bytes, NUL included, must come out.
                EXPECT_EQ(Completion::kConverted, result.value().completion);
                EXPECT_EQ(c.looks_binary, result.value().looks_binary);
                EXPECT_TRUE(BytesEqual(direction == Direction::kLfToCrLf
                                           ? testing::ModelLfToCrLf(c.in)
                                           : testing::ModelCrLfToLf(c.in),
                                       ReadFile(out_)));
            }
        }
    }
}

// A short last chunk counts as a whole one, so the hand-overs are the size divided by the chunk
// size, rounded up, then divided by eleven, rounded down. For unix2dos, 336000 bytes are 21 chunks
// and give 1, while one byte more starts the 22nd chunk and gives 2.
TEST_F(ConverterTest, HandsOverAfterEveryEleventhChunk) {
    struct Case {
        Direction direction;
        std::size_t size;
        std::int64_t hand_overs;
    };
    // The dos2unix rows follow the same sum with 22-byte chunks: 220 bytes are ten chunks and give
    // none, 221 start the eleventh and give 1. 242 * 1024 + 1 bytes are 11265 chunks, which still
    // give 1024.
    const Case cases[] = {
        {Direction::kLfToCrLf, 0, 0},
        {Direction::kLfToCrLf, 160000, 0},
        {Direction::kLfToCrLf, 175999, 1},
        {Direction::kLfToCrLf, 176000, 1},
        {Direction::kLfToCrLf, 176001, 1},
        {Direction::kLfToCrLf, 336000, 1},
        {Direction::kLfToCrLf, 336001, 2},
        {Direction::kCrLfToLf, 0, 0},
        {Direction::kCrLfToLf, 220, 0},
        {Direction::kCrLfToLf, 221, 1},
        {Direction::kCrLfToLf, 242, 1},
        {Direction::kCrLfToLf, 462, 1},
        {Direction::kCrLfToLf, 463, 2},
        {Direction::kCrLfToLf, 242 * 1024 + 1, 1024},
        {Direction::kCrLfToLf, 242 * 3000, 3000},
    };
    // The chunks count bytes also in a text of 16-bit or 32-bit units: its mark, and line feeds up
    // to the size, the last one cut short where the size ends inside it.
    const auto line_feeds = [](std::size_t size, TextEncoding encoding) {
        if (encoding == TextEncoding::kBytes) {
            return std::string(size, '\n');
        }
        // As many units as the size has bytes are more than enough, so the resize below only ever
        // cuts. For 221 bytes of UTF-16 that leaves the 2-byte mark, 109 whole line feeds and one
        // byte of the next; for size 0 even the mark is gone and the file is empty.
        std::string text =
            testing::MarkOf(encoding) + testing::UnitBytes(std::u32string(size, U'\n'), encoding);
        text.resize(size);
        return text;
    };
    for (const Case& c : cases) {
        for (const TextEncoding encoding :
             {TextEncoding::kBytes, TextEncoding::kUtf16Le, TextEncoding::kUtf32Be}) {
            SCOPED_TRACE(std::string(Name(c.direction)) + " of " + std::to_string(c.size) +
                         " bytes, " + std::string(EncodingName(encoding)));
            // The desktop counts on through all the cases of this test, so the expected number is
            // compared with the increase.
            const std::int64_t before = desktop_.hand_overs();
            ConvertBytes(c.direction, line_feeds(c.size, encoding));
            EXPECT_EQ(c.hand_overs, desktop_.hand_overs() - before);
        }
    }
}

#ifndef _WIN32 // the calls are held in the POSIX seam of faults
// Holds the first call of a kind made on another thread than this one (the file's reading or
// writing thread) until this thread, waiting for it, has handed the desktop its events: a disk
// that is slow just when it matters, without a sleep. This thread's own calls go through.
void HoldTheOtherThreadsCall(testing::FaultySystemCalls& calls, testing::Call call,
                             const testing::FakeDesktop& desktop) {
    // Read before the hold is armed, so that a hand-over made at any later moment counts as the
    // one waited for.
    const std::int64_t waits_before = desktop.waits_kept_responsive();
    const std::thread::id owner = std::this_thread::get_id();
    // The callback keeps references to the calls and the desktop, so both must outlive it or the
    // fault must be cleared first. The thread that arms it is the one that has to do the waiting;
    // holding that thread would block the very hand-over that ends the hold.
    calls.BeforeCall(call, 1, [&calls, call, &desktop, waits_before, owner] {
        if (std::this_thread::get_id() == owner) {
            // The hold was spent on this thread's own call, so it is armed anew for the next call
            // of this kind and this one goes through.
            HoldTheOtherThreadsCall(calls, call, desktop);
            return;
        }
        // Should the owner's wait never hand over, the test below fails after this bound.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Ends at the first hand-over made during a wait, or at the deadline, so that a broken
        // wait shows as a failed check and not as a test that hangs.
        while (desktop.waits_kept_responsive() == waits_before &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
    });
}

// A disk that holds a read or a write for a while must not freeze the window: the waits for the
// reading and writing threads hand the desktop its events every few milliseconds, while the
// bytes and the hand-overs stay exactly those of a fast disk.
TEST_F(ConverterTest, WaitingForASlowDiskKeepsTheWindowResponsive) {
    // The threads are what is waited for: on one processor the file would be read and written
    // on this one.
    file_threads_ = files::FileThreads::kAlways;
    // Small against the text: a million bytes fill more than fifteen buffers, so reading and
    // writing go on beside the conversion.
    constexpr std::size_t kBuffer = 64 * 1024;
    const std::string text = testing::MixedText(1'000'000, 11);
    for (const Direction direction : {Direction::kLfToCrLf, Direction::kCrLfToLf}) {
        const std::int64_t hand_overs_before = desktop_.hand_overs();
        // The run without a hold sets the measure: its bytes and its number of hand-overs are what
        // the two held runs below must repeat.
        const std::string expected = ConvertBytes(direction, text, kBuffer);
        const std::int64_t hand_overs = desktop_.hand_overs() - hand_overs_before;
        for (const testing::Call held : {testing::Call::kPread, testing::Call::kPwrite}) {
            SCOPED_TRACE(std::string(Name(direction)) +
                         (held == testing::Call::kPread ? ", a read held" : ", a write held"));
            const std::int64_t before = desktop_.hand_overs();
            const std::int64_t waits_before = desktop_.waits_kept_responsive();
            HoldTheOtherThreadsCall(calls_, held, desktop_);
            EXPECT_TRUE(BytesEqual(expected, ConvertBytes(direction, text, kBuffer)));
            // A hold that did not fire would otherwise stay armed and stop a call of the next
            // round.
            calls_.ClearFaults();
            EXPECT_EQ(hand_overs, desktop_.hand_overs() - before);
            // Shows that the hold really made this thread wait. Without it, the equal bytes and
            // hand-overs would prove nothing about a slow disk.
            EXPECT_GT(desktop_.waits_kept_responsive() - waits_before, 0);
        }
    }
}

#endif

// The results are four and three bytes long, so anything left of the 100000 old letters would show
// behind them. The long file is written again for the second direction, as the first conversion
// has already replaced it.
TEST_F(ConverterTest, AnExistingLongerOutputIsCutToTheNewResult) {
    WriteFile(out_, Letters(100000));
    EXPECT_EQ("a" + CR + LF + "b", ConvertBytes(Direction::kLfToCrLf, "a" + LF + "b"));
    WriteFile(out_, Letters(100000));
    EXPECT_EQ("a" + LF + "b", ConvertBytes(Direction::kCrLfToLf, "a" + CR + LF + "b"));
}

// Random bytes rich in CR and LF, so that pairs and lone breaks fall on every kind of boundary.
std::string RandomText(std::mt19937& random, std::size_t n) {
    // CR and LF stand twice among the eight entries, so about half of the bytes are breaks and
    // about one neighbouring pair in sixteen is CR LF. The list is not a string literal, so its
    // size is exactly eight, with no terminator added.
    static const char kAlphabet[] = {'\r', '\n', '\r', '\n', 'a', 'b', ' ', '\0'};
    std::string text(n, '\0');
    for (char& c : text) {
        c = kAlphabet[random() % sizeof(kAlphabet)];
    }
    return text;
}

// Tries the five sizes from two bytes below to two bytes above each multiple of the chunk, up to
// twelve chunks, which passes the hand-over after the eleventh. The fixed seed gives the same
// texts on every run, so a failing size can be repeated.
TEST_F(ConverterTest, MatchTheModelAroundEveryChunkBoundary) {
    std::mt19937 random(2024);
    for (Direction direction : {Direction::kLfToCrLf, Direction::kCrLfToLf}) {
        const std::size_t chunk = direction == Direction::kLfToCrLf ? 16000 : 22;
        for (std::size_t chunks = 1; chunks <= 12; ++chunks) {
            for (int delta = -2; delta <= 2; ++delta) {
                // The sum is done in signed numbers because delta can be negative; the smallest
                // size is 22 - 2 = 20, so the way back to an unsigned size is sound.
                const auto size =
                    static_cast<std::size_t>(static_cast<std::int64_t>(chunks * chunk) + delta);
                SCOPED_TRACE(std::string(Name(direction)) + ", " + std::to_string(size) + " bytes");
                const std::string in = RandomText(random, size);
                const std::string expected = direction == Direction::kLfToCrLf
                                                 ? testing::ModelLfToCrLf(in)
                                                 : testing::ModelCrLfToLf(in);
                ASSERT_TRUE(BytesEqual(expected, ConvertBytes(direction, in)));
            }
        }
    }
}

// The file layer's buffers cut the input elsewhere than the chunks do; a few megabytes with
// small, odd and default buffers and every kernel must all give the model's bytes.
TEST_F(ConverterTest, MatchTheModelOnMegabytesWhateverTheBuffersAndKernels) {
    std::mt19937 random(99);
    // The odd 17 bytes leave a short last chunk in both directions: with 22-byte chunks, 9 bytes
    // remain. The input is written once and serves all the conversions, which only read it.
    const std::string in = RandomText(random, 3 * 1024 * 1024 + 17);
    WriteFile(in_, in);
    for (Direction direction : {Direction::kLfToCrLf, Direction::kCrLfToLf}) {
        const std::string expected = direction == Direction::kLfToCrLf ? testing::ModelLfToCrLf(in)
                                                                       : testing::ModelCrLfToLf(in);
        for (std::size_t buffer :
             {std::size_t{4099}, std::size_t{65536}, files::FileAccess::kDefaultBufferSize}) {
            for (const Kernels& kernels : KernelsToSweep()) {
                SCOPED_TRACE(std::string(Name(direction)) + ", buffer " + std::to_string(buffer) +
                             ", " + std::string(kernels.name));
                auto result = Convert(direction, in_, out_, buffer, kernels);
                ASSERT_TRUE(result) << result.error().Message();
                ASSERT_TRUE(BytesEqual(expected, ReadFile(out_)));
            }
        }
    }
}

#ifndef _WIN32 // POSIX faults, symbolic links; Windows: tests/files/windows
// Here the kernel is the operating system's. At most 19 calls for five million bytes means reads
// of over 263000 bytes on average; unix2dos doubles these line feeds to ten million bytes, so its
// writes must average over 526000.
TEST_F(ConverterTest, TheKernelSeesLargeReadsAndWrites) {
    WriteFile(in_, std::string(5'000'000, '\n'));
    for (Direction direction : {Direction::kLfToCrLf, Direction::kCrLfToLf}) {
        SCOPED_TRACE(Name(direction));
        // New for each direction, so that the counts start from zero.
        testing::FaultySystemCalls calls;
        files::FileAccess files(calls);
        ConvertServices services{files, desktop_};
        auto result = direction == Direction::kLfToCrLf ? ConvertLfToCrLf(in_, out_, services)
                                                        : ConvertCrLfToLf(in_, out_, services);
        ASSERT_TRUE(result);
        EXPECT_LT(calls.count(testing::Call::kPread), 20);
        EXPECT_LT(calls.count(testing::Call::kPwrite), 20);
    }
}

TEST_F(ConverterTest, AnOutputThatIsTheInputItselfIsRefused) {
    WriteFile(in_, "a" + LF + "b");
    ASSERT_EQ(0, symlink(in_.c_str(), (folder_ / "soft.txt").c_str()));
    ASSERT_EQ(0, link(in_.c_str(), (folder_ / "hard.txt").c_str()));
    // Four names for one file: its own path, a symbolic link, a hard link and a path spelled
    // differently. Comparing the path strings would catch the first alone.
    for (const std::string& out :
         {in_, folder_ / "soft.txt", folder_ / "hard.txt", folder_ / "./in.txt"}) {
        for (Direction direction : {Direction::kLfToCrLf, Direction::kCrLfToLf}) {
            SCOPED_TRACE(out + ", " + Name(direction));
            auto result = Convert(direction, in_, out);
            ASSERT_FALSE(result);
            EXPECT_EQ("cannot write '" + out + "': it is the input file itself",
                      result.error().Message());
            // Checked after each refusal, because opening the output for writing before noticing
            // the match could have emptied the input.
            EXPECT_EQ("a" + LF + "b", ReadFile(in_));
        }
    }
}

TEST_F(ConverterTest, AFailureLeavesNoOutputAndNamesTheCause) {
    // The length fits the 30000-byte buffer used below: 100001 bytes are three full buffers and a
    // rest. The second read or write is then half way and the fourth write is the last, in both
    // directions, as unix2dos adds a single byte.
    WriteFile(in_, Letters(100000) + LF);
    struct Case {
        const char* what;
        testing::Fault fault;
        std::string message;
    };
    const Case cases[] = {
        {"a read half way",
         {testing::Call::kPread, 2, EIO, "in.txt"},
         "cannot read '" + in_ + "': Input/output error"},
        {"a write half way",
         {testing::Call::kPwrite, 2, ENOSPC, ""},
         "cannot write '" + out_ + "': No space left on device"},
        {"the last write",
         {testing::Call::kPwrite, 4, ENOSPC, ""},
         "cannot write '" + out_ + "': No space left on device"},
        {"closing the output",
         {testing::Call::kClose, 1, EDQUOT, ""},
         "cannot close '" + out_ + "': Disk quota exceeded"},
        {"creating the output's temporary",
         {testing::Call::kOpenat, 1, EACCES, ""},
         "cannot create '" + out_ + "': Permission denied"},
        {"giving the output its name",
         {testing::Call::kLinkat, 1, EDQUOT, "out.txt"},
         "cannot create '" + out_ + "': Disk quota exceeded"},
        {"opening the output folder",
         {testing::Call::kOpen, 2, EACCES, ""},
         "cannot open '" + folder_.path().string() + "/': Permission denied"},
    };
    for (const Case& c : cases) {
        for (Direction direction : {Direction::kLfToCrLf, Direction::kCrLfToLf}) {
            SCOPED_TRACE(std::string(c.what) + ", " + Name(direction));
            calls_.AddFault(c.fault);
            auto result = Convert(direction, in_, out_, 30000);
            ASSERT_FALSE(result);
            EXPECT_EQ(c.message, result.error().Message());
            EXPECT_FALSE(testing::Exists(out_));
            // A failure must leave the input whole, and no descriptor may stay open, even where
            // closing was the call that failed.
            EXPECT_EQ(Letters(100000) + LF, ReadFile(in_));
            EXPECT_EQ(0, calls_.open_descriptors());
        }
    }
}

#endif

// The existing output must survive, so the missing input has to be noticed before the output is
// touched. It is written once for both directions, so the second one also relies on the first
// having left it alone.
TEST_F(ConverterTest, AMissingInputLeavesAnExistingOutputAsItWas) {
    WriteFile(out_, "keep me");
    for (Direction direction : {Direction::kLfToCrLf, Direction::kCrLfToLf}) {
        auto result = Convert(direction, folder_ / "missing.txt", out_);
        ASSERT_FALSE(result);
        EXPECT_EQ("cannot open '" + (folder_ / "missing.txt") + "': No such file or directory",
                  result.error().Message());
        EXPECT_EQ("keep me", ReadFile(out_));
    }
}

#ifndef _WIN32 // POSIX permission bits
mode_t ModeOf(const std::string& path) {
    // Starts out zeroed, so that a failed call records the failure and answers mode 0 rather than
    // leftover memory. The mask on return drops the file type but keeps the set-user-ID,
    // set-group-ID and sticky bits, which the test below must be able to see.
    struct stat status {};
    EXPECT_EQ(0, stat(path.c_str(), &status)) << path;
    return status.st_mode & 07777;
}

// The output gets the input's permission bits less the umask, whether it is new or overwritten,
// and its own times.
TEST_F(ConverterTest, TheOutputKeepsTheInputsPermissionsLessTheUmask) {
    struct Case {
        const char* what;
        mode_t input;
        mode_t umask;
        std::optional<mode_t> existing; // the output's mode before, if it exists
        mode_t expected;
    };
    // The expected mode is the input's lower nine bits without those set in the umask: 0755 with
    // 027 gives 0750, 0666 with 077 gives 0600. The mode of an existing output plays no part, so
    // 0600 is widened to 0750 and 04755 drops to 0644.
    const Case cases[] = {
        {"a script, new output", 0755, 022, std::nullopt, 0755},
        {"a script, umask 027, new output", 0755, 027, std::nullopt, 0750},
        {"a script, umask 027, overwriting", 0755, 027, 0600, 0750},
        {"umask 077", 0666, 077, std::nullopt, 0600},
        {"no set-user-ID, set-group-ID or sticky bit", 07755, 022, std::nullopt, 0755},
        {"no set-user-ID kept from the old output", 0644, 022, 04755, 0644},
        {"a read-only input gives a read-only output", 0444, 022, 0666, 0444},
    };
    for (Direction direction : {Direction::kLfToCrLf, Direction::kCrLfToLf}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + Name(direction));
            // The case before has left an output behind; without this, the cases for a new output
            // would overwrite one.
            std::filesystem::remove(out_);
            WriteFile(in_, "#!/bin/sh\r\necho hi\n");
            ASSERT_EQ(0, chmod(in_.c_str(), c.input));
            // A modification time long past, in 2001. Had the conversion copied the input's times,
            // both files would show it and the comparison at the end would fail.
            const timespec old_times[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
            ASSERT_EQ(0, utimensat(AT_FDCWD, in_.c_str(), old_times, 0));
            if (c.existing) {
                WriteFile(out_, "an older, longer output");
                // Set after the file is written, because chmod gives the exact mode whatever umask
                // the test process has.
                ASSERT_EQ(0, chmod(out_.c_str(), *c.existing));
            }
            files::FileAccess files(calls_);
            // The umask comes in through the services, so the cases can vary it without changing
            // the one of the whole test process.
            ConvertServices services{.files = files, .desktop = desktop_, .umask = c.umask};
            auto result = direction == Direction::kLfToCrLf ? ConvertLfToCrLf(in_, out_, services)
                                                            : ConvertCrLfToLf(in_, out_, services);
            ASSERT_TRUE(result) << result.error().Message();
            EXPECT_EQ(c.expected, ModeOf(out_)) << std::oct << ModeOf(out_);
            EXPECT_EQ(c.input, ModeOf(in_));
            EXPECT_NE(std::filesystem::last_write_time(in_),
                      std::filesystem::last_write_time(out_));
        }
    }
}

#endif

// Stopping is a success with its own completion, not an error. Left alone, 400000 bytes would give
// 2 hand-overs in unix2dos (25 chunks) and 1652 in dos2unix (18182 chunks), so a count of exactly
// 1 shows that the conversion ended at the first.
TEST_F(ConverterTest, QuittingAtAHandOverStopsAndRemovesTheIncompleteOutput) {
    WriteFile(in_, std::string(400000, '\n'));
    for (Direction direction : {Direction::kLfToCrLf, Direction::kCrLfToLf}) {
        SCOPED_TRACE(Name(direction));
        // A desktop of its own for each direction: the request to quit and the count from the
        // first must not reach the second.
        testing::FakeDesktop desktop;
        desktop.AtHandOver(1, [&] { desktop.RequestQuit(); });
        files::FileAccess files(calls_);
        ConvertServices services{files, desktop};
        auto result = direction == Direction::kLfToCrLf ? ConvertLfToCrLf(in_, out_, services)
                                                        : ConvertCrLfToLf(in_, out_, services);
        ASSERT_TRUE(result);
        EXPECT_EQ(Completion::kStopped, result.value().completion);
        EXPECT_EQ(1, desktop.hand_overs());
        EXPECT_FALSE(testing::Exists(out_));
    }
}

} // namespace
} // namespace tarvel::convert
