// Every kernel set built in against a model of the byte rules written here (LF to CR LF, CR LF
// to LF, every line break to LF), on named
// cases, on short random spans with every kind of neighbour, and on a long input cut into spans
// and carried across them the way the converters do. Sets this processor cannot run are skipped.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "built_kernels.h"
#include "convert/kernels/line_break_kernels.h"
#include "kernel_buffers.h"

namespace tarvel::convert {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The view carries its own length, so a zero byte inside a case reaches the kernel, as in the
// ZeroAndHighBytesAreText rows, which build their strings with an explicit length for that reason.
Bytes ToBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// times counts pieces, not bytes: Repeat("\r\n", 100) is 200 bytes long.
std::string Repeat(std::string_view piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// The rules, one byte at a time: a byte looks at its neighbours, prev and next standing in for
// the neighbours outside the span (next may be kNoNextByte).
Bytes ModelExpand(const Bytes& in, int prev, int next) {
    Bytes out;
    for (std::size_t j = 0; j < in.size(); ++j) {
        // Both neighbours are held as int because next can be kNoNextByte, which must reach the
        // comparison below unchanged. For a span of one byte, prev and next are both used.
        const int before = j == 0 ? prev : in[j - 1];
        const int after = j + 1 == in.size() ? next : in[j + 1];
        const std::uint8_t b = in[j];
        // A CR or LF of a CR LF pair stays; a lone one becomes CR LF.
        const bool paired = (b == kLf && before == kCr) || (b == kCr && after == kLf);
        // Traced on "\r\r\n": the first CR is followed by a CR, so it is lone and becomes CR LF;
        // the second CR and the LF see each other and are copied. The result is "\r\n\r\n".
        if ((b == kLf || b == kCr) && !paired) {
            out.push_back(kCr);
            out.push_back(kLf);
        } else {
            out.push_back(b);
        }
    }
    return out;
}

// Every line break to LF: a CR LF pair, a lone CR and a lone LF each give one LF. prev stands in
// for the byte before the span: an LF opening the span after a CR ends that CR's pair, which the
// span before has given its LF already.
Bytes ModelToLf(const Bytes& in, int prev) {
    Bytes out;
    for (std::size_t j = 0; j < in.size(); ++j) {
        const int before = j == 0 ? prev : in[j - 1];
        // Only the input is asked about the CR, never the output, where that CR already stands as
        // an LF. In "\n\n" the second LF therefore stays, while in "\r\n" it is dropped.
        if (in[j] == kLf && before == kCr) {
            continue;
        }
        // A CR gives its LF at once, whatever follows, which is why this model needs no next:
        // "\r\n\r" gives an LF, drops the paired one and gives another, so "\n\n".
        out.push_back(in[j] == kCr ? kLf : in[j]);
    }
    return out;
}

// Drops a CR only when its LF lies inside the same span. A CR that ends the span is kept, because
// nothing here tells what follows; a caller that cuts the input has to settle that pair itself.
// "\r\r\n" loses only its second CR and becomes "\r\n".
Bytes ModelCompact(const Bytes& in) {
    Bytes out;
    for (std::size_t j = 0; j < in.size(); ++j) {
        if (!(in[j] == kCr && j + 1 < in.size() && in[j + 1] == kLf)) {
            out.push_back(in[j]);
        }
    }
    return out;
}

// Prints the bytes from from up to, not including, to as readable text. Either bound may lie past
// the end: the range is cut to the size, and an empty range gives "". A backslash is printed as
// \x5C so that it can't be mistaken for the start of an escape.
std::string Show(const Bytes& bytes, std::size_t from, std::size_t to) {
    std::string text;
    for (std::size_t i = from; i < std::min(to, bytes.size()); ++i) {
        const std::uint8_t b = bytes[i];
        if (b == kCr) {
            text += "\\r";
        } else if (b == kLf) {
            text += "\\n";
        } else if (b >= 0x20 && b < 0x7F && b != '\\') {
            text += static_cast<char>(b);
        } else {
            // Room for the backslash, the x, two hex digits and the closing zero; a byte never
            // needs more than two digits.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(b));
            text += hex;
        }
    }
    return text;
}

// Equal bytes, or where they first differ, with a few bytes of context on both sides.
::testing::AssertionResult SameBytes(const Bytes& expected, const Bytes& actual) {
    // With both ends given, the search stops at the end of the shorter sequence instead of reading
    // beyond it.
    const auto [at_expected, at_actual] =
        std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    // Both must have been used up. If one is merely the beginning of the other, only one iterator
    // is at its end, and the difference is reported at the length of the shorter.
    if (at_expected == expected.end() && at_actual == actual.end()) {
        return ::testing::AssertionSuccess();
    }
    const auto at = static_cast<std::size_t>(at_expected - expected.begin());
    // The subtraction is unsigned, so a difference near the start has to be held at 0: at byte 5
    // the context begins at 0, at byte 20 it begins at 8.
    const std::size_t from = at > 12 ? at - 12 : 0;
    return ::testing::AssertionFailure()
           << "expected " << expected.size() << " bytes, got " << actual.size()
           << "; first difference at byte " << at << "\n  expected: ..." << Show(expected, from, at)
           << " | " << Show(expected, at, at + 12) << "...\n  actual:   ..."
           << Show(actual, from, at) << " | " << Show(actual, at, at + 12) << "...";
}

::testing::AssertionResult RunExpand(const Kernels& kernels, const Bytes& in, std::uint8_t prev,
                                     int next, Bytes* out, std::size_t offset = 0) {
    // Each input byte gives at most two output bytes, reached when all the breaks are lone, so
    // twice the input is the most a correct kernel needs. The guard bytes follow directly after
    // that room.
    Buffers buffers(in, 2 * in.size(), offset);
    const std::size_t count = kernels.expand(buffers.In(), in.size(), prev, next, buffers.Out());
    // out is assigned only when the count and the guard pass. The callers therefore assert this
    // result before they compare out, which could otherwise still hold the bytes of an earlier
    // run.
    return buffers.Written(count, out);
}

::testing::AssertionResult RunCompact(const Kernels& kernels, const Bytes& in, Bytes* out,
                                      std::size_t offset = 0) {
    // Compacting only removes bytes, so the output gets exactly the room of the input, and a
    // single byte more would touch the guard.
    Buffers buffers(in, in.size(), offset);
    const std::size_t count = kernels.compact(buffers.In(), in.size(), buffers.Out());
    return buffers.Written(count, out);
}

::testing::AssertionResult RunToLf(const Kernels& kernels, const Bytes& in, std::uint8_t prev,
                                   Bytes* out, std::size_t offset = 0) {
    // A byte is copied, replaced by one LF or dropped, so the output can't outgrow the input.
    Buffers buffers(in, in.size(), offset);
    const std::size_t count = kernels.to_lf(buffers.In(), in.size(), prev, buffers.Out());
    return buffers.Written(count, out);
}

// Converts a copy of in to LF where it lies, at the end of its allocation.
Bytes ToLfInPlace(const Kernels& kernels, const Bytes& in, std::uint8_t prev,
                  std::size_t offset = 0) {
    // There are no guard bytes here: the input and the output share this one buffer, and offset
    // only shifts where the data starts.
    Bytes buffer(offset + in.size());
    std::copy(in.begin(), in.end(), buffer.begin() + static_cast<std::ptrdiff_t>(offset));
    std::uint8_t* data = buffer.data() + offset;
    // Source and destination are the same pointer, so the kernel has to read a byte before its own
    // output reaches that place. This matters most once a dropped LF has moved the writing
    // position behind the reading one.
    const std::size_t count = kernels.to_lf(data, in.size(), prev, data);
    // The count is cut to the input's length so that building the result never reads past the
    // buffer, whatever the kernel returned.
    return Bytes(data, data + std::min(count, in.size()));
}

// Compacts a copy of in where it lies, at the end of its allocation.
Bytes CompactInPlace(const Kernels& kernels, const Bytes& in, std::size_t offset = 0) {
    Bytes buffer(offset + in.size());
    std::copy(in.begin(), in.end(), buffer.begin() + static_cast<std::ptrdiff_t>(offset));
    std::uint8_t* data = buffer.data() + offset;
    // As with to_lf in place, each removed CR moves the output further behind the input, and bytes
    // not yet read must not be overwritten.
    const std::size_t count = kernels.compact(data, in.size(), data);
    return Bytes(data, data + std::min(count, in.size()));
}

// Runs each TEST_P below once for each row of AllBuiltKernels(). Test bodies take their functions
// from kernels() and need no check of the processor, because SetUp has already turned away the
// rows that can't run.
class KernelsTest : public ::testing::TestWithParam<BuiltKernels> {
protected:
    void SetUp() override {
        if (!GetParam().runnable) {
            // A skip in SetUp keeps googletest from entering the test body. Without it the body
            // would call instructions this processor doesn't have and the whole test program would
            // be stopped.
            GTEST_SKIP() << SkipReason(GetParam());
        }
    }
    [[nodiscard]] const Kernels& kernels() const { return GetParam().kernels; }
};

// One input span with its neighbours and the bytes expected for the span alone; prev and next
// never appear in out. A prev of 0 serves as the start of a file, since it is not CR and so can't
// pair with an opening LF. next is an int to have room for kNoNextByte.
struct ExpandCase {
    std::string name;
    std::string in;
    std::uint8_t prev;
    int next;
    std::string out;
};

const std::vector<ExpandCase>& ExpandCases() {
    const std::string a63 = Repeat("A", 63);
    const std::string a64 = Repeat("A", 64);
    // The 63 letters put the next byte at offset 63 and the one after it at 64, on either side of
    // a 64-byte edge. In AllLfCr the first LF and the last CR are lone and the 99 CR LF pairs
    // between them stay, hence 101 pairs. In AllLoneButTheLastCrBeforeLf, 127 CRs are followed by
    // a CR and grow, while the last one sees next and stays a single byte.
    static const std::vector<ExpandCase> cases = {
        {"Empty", "", 0, kNoNextByte, ""},
        {"EmptyBetweenCrAndLf", "", kCr, kLf, ""},
        {"Letter", "A", 0, kNoNextByte, "A"},
        {"Lf", "\n", 0, kNoNextByte, "\r\n"},
        {"LfLf", "\n\n", 0, kNoNextByte, "\r\n\r\n"},
        {"CrLf", "\r\n", 0, kNoNextByte, "\r\n"},
        {"CrAtEndOfFile", "\r", 0, kNoNextByte, "\r\n"},
        {"CrBeforeLf", "\r", 0, kLf, "\r"},
        {"CrBeforeLetter", "\r", 0, 'B', "\r\n"},
        {"CrBeforeCr", "\r", 0, kCr, "\r\n"},
        {"LfAfterCr", "\n", kCr, kNoNextByte, "\n"},
        {"LfAfterLetter", "\n", 'A', kNoNextByte, "\r\n"},
        {"LfAfterLf", "\n", kLf, kNoNextByte, "\r\n"},
        {"LfCr", "\n\r", 0, kNoNextByte, "\r\n\r\n"},
        {"CrCrLf", "\r\r\n", 0, kNoNextByte, "\r\n\r\n"},
        {"CrLfLf", "\r\n\n", 0, kNoNextByte, "\r\n\r\n"},
        {"LetterCrLetter", "A\rB", 0, kNoNextByte, "A\r\nB"},
        {"PrevOnlyTouchesFirstByte", "A\n", kCr, kNoNextByte, "A\r\n"},
        {"NextOnlyTouchesLastByte", "\rA", 0, kLf, "\r\nA"},
        {"ZeroAndHighBytesAreText", std::string("\0\x8D\x8A\xFF\n", 5), 0, kNoNextByte,
         std::string("\0\x8D\x8A\xFF\r\n", 6)},
        {"PairAcrossBlockEdge", a63 + "\r\nB", 0, kNoNextByte, a63 + "\r\nB"},
        {"LoneCrAtBlockEdge", a63 + "\rB", 0, kNoNextByte, a63 + "\r\nB"},
        {"LoneLfAfterBlock", a64 + "\nB", 0, kNoNextByte, a64 + "\r\nB"},
        {"CrEndsFullBlockBeforeLf", a63 + "\r", 0, kLf, a63 + "\r"},
        {"CrEndsFullBlockAtEndOfFile", a63 + "\r", 0, kNoNextByte, a63 + "\r\n"},
        {"CrEndsTailBeforeLf", a64 + "A\r", 0, kLf, a64 + "A\r"},
        {"LfAfterPrevCrThenBlock", "\n" + a64, kCr, kNoNextByte, "\n" + a64},
        {"AllLf", Repeat("\n", 200), 0, kNoNextByte, Repeat("\r\n", 200)},
        {"AllCr", Repeat("\r", 200), 0, kNoNextByte, Repeat("\r\n", 200)},
        {"AllCrLf", Repeat("\r\n", 100), 0, kNoNextByte, Repeat("\r\n", 100)},
        {"AllLfCr", Repeat("\n\r", 100), 0, kNoNextByte, Repeat("\r\n", 101)},
        {"LfsThenCrsAllLone", Repeat("\n", 40) + Repeat("\r", 90), 0, kNoNextByte,
         Repeat("\r\n", 130)},
        {"AllLoneButTheLastCrBeforeLf", Repeat("\r", 128), 0, kLf, Repeat("\r\n", 127) + "\r"},
    };
    return cases;
}

// There are no neighbours in these rows because compact is given none: its result depends on the
// span's bytes alone.
struct CompactCase {
    std::string name;
    std::string in;
    std::string out;
};

const std::vector<CompactCase>& CompactCases() {
    const std::string a63 = Repeat("A", 63);
    // AllCrCrLf shows that only the CR directly before the LF goes: each "\r\r\n" keeps its first
    // CR, so 150 bytes become 100. CrEndsFullBlock and CrEndsTail end in a CR at offsets 63 and
    // 65, and both must keep it.
    static const std::vector<CompactCase> cases = {
        {"Empty", "", ""},
        {"Letter", "A", "A"},
        {"CrLf", "\r\n", "\n"},
        {"Lf", "\n", "\n"},
        {"LfAtStart", "\nA", "\nA"},
        {"CrAtEndIsKept", "A\r", "A\r"},
        {"LoneCr", "A\rB", "A\rB"},
        {"CrCrLf", "\r\r\n", "\r\n"},
        {"CrLfLf", "\r\n\n", "\n\n"},
        {"LfCr", "\n\r", "\n\r"},
        {"CrLfCrLf", "\r\n\r\n", "\n\n"},
        {"ZeroAndHighBytesAreText", std::string("\0\x8D\x8A\r\n", 5),
         std::string("\0\x8D\x8A\n", 4)},
        {"PairAcrossBlockEdge", a63 + "\r\nB", a63 + "\nB"},
        {"CrEndsFullBlock", a63 + "\r", a63 + "\r"},
        {"CrEndsTail", a63 + "AB\r", a63 + "AB\r"},
        {"AllCrLf", Repeat("\r\n", 150), Repeat("\n", 150)},
        {"AllCr", Repeat("\r", 150), Repeat("\r", 150)},
        {"AllLf", Repeat("\n", 150), Repeat("\n", 150)},
        {"AllCrCrLf", Repeat("\r\r\n", 50), Repeat("\r\n", 50)},
    };
    return cases;
}

// Only prev is needed: it decides whether an opening LF still counts, while a closing CR gives its
// LF without knowing what comes next.
struct ToLfCase {
    std::string name;
    std::string in;
    std::uint8_t prev;
    std::string out;
};

const std::vector<ToLfCase>& ToLfCases() {
    const std::string a63 = Repeat("A", 63);
    const std::string a64 = Repeat("A", 64);
    // In AllLfCr the first LF, the 99 pairs in the middle and the last CR give one LF each, 101 in
    // all. In AllCrCrLf each group holds a lone CR and a pair, so 50 groups give 100.
    // LfAfterPrevCrThenBlock drops its first byte, so the 64 letters after it all move by one.
    static const std::vector<ToLfCase> cases = {
        {"Empty", "", 0, ""},
        {"EmptyAfterCr", "", kCr, ""},
        {"Letter", "A", 0, "A"},
        {"Lf", "\n", 0, "\n"},
        {"CrLf", "\r\n", 0, "\n"},
        {"Cr", "\r", 0, "\n"},
        {"LfAfterCrEndsItsPair", "\nA", kCr, "A"},
        {"LfAfterLfStays", "\nA", kLf, "\nA"},
        {"PrevOnlyTouchesFirstByte", "A\n", kCr, "A\n"},
        {"LfCr", "\n\r", 0, "\n\n"},
        {"CrCrLf", "\r\r\n", 0, "\n\n"},
        {"CrLfLf", "\r\n\n", 0, "\n\n"},
        {"CrLfCr", "\r\n\r", 0, "\n\n"},
        {"LetterCrLetter", "A\rB", 0, "A\nB"},
        {"ZeroAndHighBytesAreText", std::string("\0\x8D\x8A\xFF\r", 5), 0,
         std::string("\0\x8D\x8A\xFF\n", 5)},
        {"PairAcrossBlockEdge", a63 + "\r\nB", 0, a63 + "\nB"},
        {"LoneCrAtBlockEdge", a63 + "\rB", 0, a63 + "\nB"},
        {"CrEndsFullBlock", a63 + "\r", 0, a63 + "\n"},
        {"LfOpensSecondBlockAfterCr", a63 + "\r\n" + a64, 0, a63 + "\n" + a64},
        {"LfAfterPrevCrThenBlock", "\n" + a64, kCr, a64},
        {"ThreePairsInABlock", "a\r\nb\r\nc\r\n" + a64, 0, "a\nb\nc\n" + a64},
        {"AllCrLf", Repeat("\r\n", 150), 0, Repeat("\n", 150)},
        {"AllCr", Repeat("\r", 150), 0, Repeat("\n", 150)},
        {"AllLf", Repeat("\n", 150), 0, Repeat("\n", 150)},
        {"AllLfCr", Repeat("\n\r", 100), 0, Repeat("\n", 101)},
        {"AllCrCrLf", Repeat("\r\r\n", 50), 0, Repeat("\n", 100)},
    };
    return cases;
}

// Each row is checked three ways: the model against the table, the kernel into a separate buffer,
// and the kernel over its own input.
TEST_P(KernelsTest, ToLfNamedCases) {
    for (const ToLfCase& c : ToLfCases()) {
        SCOPED_TRACE(c.name);
        const Bytes in = ToBytes(c.in);
        EXPECT_TRUE(SameBytes(ToBytes(c.out), ModelToLf(in, c.prev)));
        Bytes out;
        // A failure here ends the test, since out would hold nothing worth comparing; the EXPECT
        // lines let the remaining rows run and report as well.
        ASSERT_TRUE(RunToLf(kernels(), in, c.prev, &out));
        EXPECT_TRUE(SameBytes(ToBytes(c.out), out));
        EXPECT_TRUE(SameBytes(ToBytes(c.out), ToLfInPlace(kernels(), in, c.prev)));
    }
}

// Expand is run only into a separate buffer: its output can be longer than its input, so writing
// over the input would destroy bytes not yet read.
TEST_P(KernelsTest, ExpandNamedCases) {
    for (const ExpandCase& c : ExpandCases()) {
        SCOPED_TRACE(c.name);
        const Bytes in = ToBytes(c.in);
        // The table also pins the model down, which the random tests trust.
        EXPECT_TRUE(SameBytes(ToBytes(c.out), ModelExpand(in, c.prev, c.next)));
        Bytes out;
        ASSERT_TRUE(RunExpand(kernels(), in, c.prev, c.next, &out));
        EXPECT_TRUE(SameBytes(ToBytes(c.out), out));
    }
}

TEST_P(KernelsTest, CompactNamedCases) {
    for (const CompactCase& c : CompactCases()) {
        SCOPED_TRACE(c.name);
        const Bytes in = ToBytes(c.in);
        // Checking the model against the written-out table first tells a wrong model from a wrong
        // kernel when a row fails.
        EXPECT_TRUE(SameBytes(ToBytes(c.out), ModelCompact(in)));
        Bytes out;
        ASSERT_TRUE(RunCompact(kernels(), in, &out));
        EXPECT_TRUE(SameBytes(ToBytes(c.out), out));
        EXPECT_TRUE(SameBytes(ToBytes(c.out), CompactInPlace(kernels(), in)));
    }
}

// CR and LF make up breaks_percent of the bytes, in equal parts; the rest are letters and now and
// then any byte. Dense inputs put pairs, lone ones and runs on every position of a block; sparse
// ones leave blocks with none, one or two, as text does.
Bytes RandomBytes(std::mt19937& random, std::size_t n, int breaks_percent = 60) {
    std::uniform_int_distribution<int> pick(0, 99);
    std::uniform_int_distribution<int> any_byte(0, 255);
    Bytes bytes(n);
    for (std::uint8_t& b : bytes) {
        const int p = pick(random);
        // One draw from 0 to 99 chooses the kind. At 60 percent, 0 to 29 give CR, 30 to 59 LF, 60
        // to 89 a letter and 90 to 99 any byte, which may itself be a CR or LF. The halving is in
        // whole numbers: at 3 percent, 0 gives CR, and 1 and 2 give LF.
        b = p < breaks_percent / 2 ? kCr
            : p < breaks_percent   ? kLf
            : p < 90               ? static_cast<std::uint8_t>('a' + p % 26)
                                   : static_cast<std::uint8_t>(any_byte(random));
    }
    return bytes;
}

TEST_P(KernelsTest, RandomShortSpans) {
    // Zero and 'A' stand for neighbours that change nothing, CR and LF for those that can complete
    // a pair or must be seen not to.
    constexpr std::uint8_t kPrevs[] = {0, kCr, kLf, 'A'};
    constexpr int kNexts[] = {0, kCr, kLf, 'A', kNoNextByte};
    // The fixed seed gives each kernel set the same spans in the same order, so a failure comes
    // back on the next run and can be compared between sets.
    std::mt19937 random(20240611);
    constexpr int kBreaksPercent[] = {60, 10, 3};
    std::uniform_int_distribution<std::size_t> offset(0, 31);
    // Up to three blocks and a bit, so that every tail length meets every path of the block before.
    for (std::size_t n = 0; n <= 200; ++n) {
        for (int trial = 0; trial < 40; ++trial) {
            // The three densities take turns, so each length meets all of them: 14 of its 40
            // trials are at 60 percent, 13 at 10 and 13 at 3.
            const Bytes in = RandomBytes(random, n, kBreaksPercent[trial % 3]);
            const std::uint8_t prev = kPrevs[random() % std::size(kPrevs)];
            const int next = kNexts[random() % std::size(kNexts)];
            const std::size_t at = offset(random);
            // The trace carries the whole input and both neighbours, enough to turn a failing span
            // into a named case.
            SCOPED_TRACE("n " + std::to_string(n) + ", prev " + std::to_string(prev) + ", next " +
                         std::to_string(next) + ", input " + Show(in, 0, n));
            Bytes out;
            // Assertions stop at the first bad span, because one wrong kernel could otherwise fail
            // in thousands of the 8040 trials. out is reused, since each successful run replaces
            // its contents.
            ASSERT_TRUE(RunExpand(kernels(), in, prev, next, &out, at));
            ASSERT_TRUE(SameBytes(ModelExpand(in, prev, next), out));
            ASSERT_TRUE(RunCompact(kernels(), in, &out, at));
            ASSERT_TRUE(SameBytes(ModelCompact(in), out));
            ASSERT_TRUE(SameBytes(ModelCompact(in), CompactInPlace(kernels(), in, at)));
            ASSERT_TRUE(RunToLf(kernels(), in, prev, &out, at));
            ASSERT_TRUE(SameBytes(ModelToLf(in, prev), out));
            ASSERT_TRUE(SameBytes(ModelToLf(in, prev), ToLfInPlace(kernels(), in, prev, at)));
        }
    }
}

// Runs of text, CR, LF and CR LF of random lengths, then span lengths as the converters use them:
// many short ones, some around a block and a few long.
struct LongInput {
    // The lengths in span_lengths are at least 1 and add up to exactly bytes.size(), so the tests
    // can walk both together without checking bounds.
    Bytes bytes;
    std::vector<std::size_t> span_lengths;
};

const LongInput& MakeLongInput() {
    // Built on the first call and shared by the three tests that carry state, for all kernel sets;
    // they must not change it, and the in-place ones work on a copy.
    static const LongInput input = [] {
        constexpr std::size_t kSize = 3 << 20;
        std::mt19937 random(77);
        std::uniform_int_distribution<int> kind(0, 9);
        std::uniform_int_distribution<std::size_t> run(1, 150);
        LongInput made;
        // The size is checked only between runs, so the last run is finished: up to 150 pairs, or
        // 300 bytes, can start one byte short of kSize and end 299 bytes past it.
        while (made.bytes.size() < kSize) {
            const std::size_t length = run(random);
            const int k = kind(random);
            for (std::size_t i = 0; i < length; ++i) {
                // One kind holds for the whole run, and length counts repeats, so a CR LF run has
                // twice as many bytes. Kinds 4 to 9 are letters, six runs in ten on average.
                switch (k) {
                case 0:
                    made.bytes.push_back(kLf);
                    break;
                case 1:
                    made.bytes.push_back(kCr);
                    break;
                case 2:
                    made.bytes.push_back(kCr);
                    made.bytes.push_back(kLf);
                    break;
                case 3: {
                    // A fresh byte is drawn on each repeat, which makes this run a dense mixture
                    // rather than one byte repeated.
                    const Bytes mixed = RandomBytes(random, 1);
                    made.bytes.push_back(mixed[0]);
                    break;
                }
                default:
                    made.bytes.push_back(static_cast<std::uint8_t>('a' + i % 26));
                    break;
                }
            }
        }
        std::uniform_int_distribution<int> size_class(0, 99);
        std::size_t covered = 0;
        while (covered < made.bytes.size()) {
            const int c = size_class(random);
            // Half of the spans have 1 to 130 bytes, three in ten have 242, 17 in a hundred have
            // 131 to 2130, and the rest have 20000 to 219999.
            std::size_t length = c < 50   ? 1 + random() % 130
                                 : c < 80 ? 242
                                 : c < 97 ? 131 + random() % 2000
                                          : 20000 + random() % 200000;
            // The last span is cut to what is left. That is at least one byte, as the loop has not
            // yet covered everything, so no span is empty and the sum comes out exact.
            length = std::min(length, made.bytes.size() - covered);
            made.span_lengths.push_back(length);
            covered += length;
        }
        return made;
    }();
    return input;
}

TEST_P(KernelsTest, ExpandCarriesStateAcrossSpans) {
    const LongInput& input = MakeLongInput();
    const Bytes& all = input.bytes;
    Bytes joined;
    std::size_t at = 0;
    for (const std::size_t length : input.span_lengths) {
        const Bytes span(all.begin() + static_cast<std::ptrdiff_t>(at),
                         all.begin() + static_cast<std::ptrdiff_t>(at + length));
        const std::uint8_t prev = at == 0 ? 0 : all[at - 1];
        // Both neighbours come from the whole input. With "A\r" and "\nB", the first span sees the
        // LF coming and keeps its CR, and the second sees the CR and keeps its LF. Were next left
        // out at the cut, the first would write CR LF and the joined text would have a second LF.
        const int next = at + length < all.size() ? all[at + length] : kNoNextByte;
        Bytes out;
        ASSERT_TRUE(RunExpand(kernels(), span, prev, next, &out)) << "span at " << at;
        joined.insert(joined.end(), out.begin(), out.end());
        at += length;
    }
    EXPECT_TRUE(SameBytes(ModelExpand(all, 0, kNoNextByte), joined));
}

// A span that begins with LF after a span that ended with CR: the CR was copied, and the caller
// steps back over it before appending.
TEST_P(KernelsTest, CompactCarriesStateAcrossSpans) {
    const LongInput& input = MakeLongInput();
    const Bytes& all = input.bytes;
    Bytes copied_out;
    Bytes in_place_out;
    Bytes in_place = all;
    std::size_t at = 0;
    for (const std::size_t length : input.span_lengths) {
        const Bytes span(all.begin() + static_cast<std::ptrdiff_t>(at),
                         all.begin() + static_cast<std::ptrdiff_t>(at + length));
        // The step back must come before the append. With "A\r" and "\nB", the first output ends
        // in the kept CR, which is removed, and "\nB" then follows "A". Spans are never empty and
        // a closing CR is always kept, so there is a byte to remove. The bytes are looked up in
        // all, as in_place is changing.
        if (at > 0 && all[at - 1] == kCr && all[at] == kLf) {
            copied_out.pop_back();
            in_place_out.pop_back();
        }
        Bytes out;
        ASSERT_TRUE(RunCompact(kernels(), span, &out)) << "span at " << at;
        copied_out.insert(copied_out.end(), out.begin(), out.end());
        std::uint8_t* data = in_place.data() + at;
        const std::size_t count = kernels().compact(data, length, data);
        // Checked before the result is read, so that the bytes collected belong to this span and
        // don't run into the next one.
        ASSERT_LE(count, length) << "span at " << at;
        in_place_out.insert(in_place_out.end(), data, data + count);
        at += length;
    }
    const Bytes expected = ModelCompact(all);
    EXPECT_TRUE(SameBytes(expected, copied_out));
    EXPECT_TRUE(SameBytes(expected, in_place_out)) << "in place";
}

// The byte before each span is the one the span before ended with, so the pair split between
// two spans gives one LF, in copies and in place.
TEST_P(KernelsTest, ToLfCarriesStateAcrossSpans) {
    const LongInput& input = MakeLongInput();
    const Bytes& all = input.bytes;
    Bytes copied_out;
    Bytes in_place_out;
    Bytes in_place = all;
    std::size_t at = 0;
    for (const std::size_t length : input.span_lengths) {
        const Bytes span(all.begin() + static_cast<std::ptrdiff_t>(at),
                         all.begin() + static_cast<std::ptrdiff_t>(at + length));
        // prev has to come from the untouched input. In in_place the CR that ended the span before
        // may already have become an LF, and the LF opening this span would then be taken for a
        // break of its own.
        const std::uint8_t prev = at == 0 ? 0 : all[at - 1];
        Bytes out;
        ASSERT_TRUE(RunToLf(kernels(), span, prev, &out)) << "span at " << at;
        copied_out.insert(copied_out.end(), out.begin(), out.end());
        std::uint8_t* data = in_place.data() + at;
        const std::size_t count = kernels().to_lf(data, length, prev, data);
        ASSERT_LE(count, length) << "span at " << at;
        in_place_out.insert(in_place_out.end(), data, data + count);
        at += length;
    }
    const Bytes expected = ModelToLf(all, 0);
    EXPECT_TRUE(SameBytes(expected, copied_out));
    EXPECT_TRUE(SameBytes(expected, in_place_out)) << "in place";
}

// googletest puts this into the test's name and needs it to be unique and made of letters, digits
// and underscores, so a new kernel set must be named accordingly.
std::string KernelName(const ::testing::TestParamInfo<BuiltKernels>& info) {
    return std::string(info.param.kernels.name);
}

// The rows include sets that are not runnable; they show up as skipped tests instead of vanishing
// from the report.
INSTANTIATE_TEST_SUITE_P(Built, KernelsTest, ::testing::ValuesIn(AllBuiltKernels()), KernelName);

TEST(KernelChoice, PortableFirstBestLastNamesDistinct) {
    // The order is part of what is promised: the portable set comes first and the one
    // BestKernels() picks comes last. If only one set is available, both checks meet the same
    // entry.
    const std::vector<Kernels> kernels = AvailableKernels();
    ASSERT_FALSE(kernels.empty());
    EXPECT_EQ(kernels.front().name, PortableKernels().name);
    EXPECT_EQ(kernels.back().name, BestKernels().name);
    std::set<std::string_view> names;
    for (const Kernels& k : kernels) {
        // insert answers false in second for a name already present, so the duplicate itself is
        // printed.
        EXPECT_TRUE(names.insert(k.name).second) << k.name;
        EXPECT_NE(k.expand, nullptr);
        EXPECT_NE(k.compact, nullptr);
        EXPECT_NE(k.to_lf, nullptr);
        // Besides single bytes, each set must offer a to_lf for units of two and of four bytes;
        // only its presence is checked here, not its output.
        for (const std::size_t width : {std::size_t{2}, std::size_t{4}}) {
            EXPECT_NE(k.ForUnitsOf(width).to_lf, nullptr) << k.name << ", width " << width;
        }
    }
}

// The table of the tests holds every set the build has, whatever this processor runs, and the
// sets offered are exactly its runnable rows, in order.
TEST(KernelChoice, EverySetBuiltIsListedAndTheRunnableOnesAreOffered) {
    const std::vector<BuiltKernels> built = AllBuiltKernels();
    std::vector<std::string_view> built_names;
    std::vector<std::string_view> runnable_names;
    for (const BuiltKernels& b : built) {
        built_names.push_back(b.kernels.name);
        if (b.runnable) {
            runnable_names.push_back(b.kernels.name);
        }
    }
    // The names in the order the table must list them. A new kernel set has to be added here under
    // the same platform condition as in the build, or the comparison fails.
    std::vector<std::string_view> expected = {"portable"};
#if defined(__x86_64__) || defined(__i386__)
    expected.insert(expected.end(), {"sse2", "ssse3", "avx2"});
#endif
#if defined(__x86_64__)
    // Expected on 64-bit x86 only: a 32-bit x86 build lists four sets, a 64-bit one five, and
    // other processors just the portable one.
    expected.push_back("avx512");
#endif
    EXPECT_EQ(expected, built_names);
    std::vector<std::string_view> offered;
    for (const Kernels& k : AvailableKernels()) {
        offered.push_back(k.name);
    }
    // Comparing vectors checks the order as well as the names. On a processor that runs all but
    // avx512, both sides are portable, sse2, ssse3, avx2.
    EXPECT_EQ(runnable_names, offered);
}

} // namespace
} // namespace tarvel::convert
