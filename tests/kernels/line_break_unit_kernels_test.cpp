// The unit kernels of every kernel set built in, for each of UTF-16LE, UTF-16BE,
// UTF-32LE and UTF-32BE, against a model of the rules written here: on named cases, on short
// random spans with every kind of neighbour, and on a long input cut into spans and carried
// across them the way the converters do. The units include ones whose bytes hold 0D and 0A
// without being CR or LF, which a kernel that looked at bytes would take for line breaks. Sets
// this processor cannot run are skipped.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "built_kernels.h"
#include "convert/kernels/line_break_kernels.h"
#include "convert/text_encoding.h"
#include "kernel_buffers.h"
#include "support/text_units.h"

namespace tarvel::convert {

// GoogleTest finds PrintTo by argument-dependent lookup, which would not see it inside the unnamed
// namespace below. With it a failing parameter prints as the encoding's name.
void PrintTo(TextEncoding encoding, std::ostream* os);
void PrintTo(TextEncoding encoding, std::ostream* os) {
    *os << EncodingName(encoding);
}

namespace {

using testing::UnitBytes;
using testing::Units;
using testing::UnitsOf;

// The models compare whole decoded units with these, so one model serves all byte orders and
// widths.
constexpr char32_t kCrUnit = U'\r';
constexpr char32_t kLfUnit = U'\n';

// The rules, one unit at a time: a unit looks at its neighbours, prev_is_cr and next_is_lf
// standing in for the neighbours outside the span.
std::u32string ModelExpand(const std::u32string& in, bool prev_is_cr, bool next_is_lf) {
    std::u32string out;
    for (std::size_t j = 0; j < in.size(); ++j) {
        // The test for j == 0 comes first, so in[j - 1] is never read before the start. In a span
        // of one unit both flags apply to that unit.
        const bool after_cr = j == 0 ? prev_is_cr : in[j - 1] == kCrUnit;
        // Only the last unit takes next_is_lf; for the others the next unit of the span decides.
        const bool before_lf = j + 1 == in.size() ? next_is_lf : in[j + 1] == kLfUnit;
        const char32_t u = in[j];
        // A CR or LF of a CR LF pair stays; a lone one becomes CR LF.
        const bool paired = (u == kLfUnit && after_cr) || (u == kCrUnit && before_lf);
        // For CR CR LF the first CR has a CR after it and becomes CR LF, while the second CR and
        // the LF see each other and stay, which gives CR LF CR LF.
        if ((u == kLfUnit || u == kCrUnit) && !paired) {
            out += U"\r\n";
        } else {
            out += u;
        }
    }
    return out;
}

// Every line break to LF; prev_is_cr stands in for the unit before the span.
std::u32string ModelToLf(const std::u32string& in, bool prev_is_cr) {
    // Each input unit adds at most one unit here, so the result is never longer than the input.
    // Writing a kernel's output over its own input depends on that.
    std::u32string out;
    for (std::size_t j = 0; j < in.size(); ++j) {
        const bool after_cr = j == 0 ? prev_is_cr : in[j - 1] == kCrUnit;
        // The CR before this LF has already given the LF of the pair, in this span or in the one
        // before, so a second one would double the break.
        if (in[j] == kLfUnit && after_cr) {
            continue;
        }
        out += in[j] == kCrUnit ? kLfUnit : in[j];
    }
    return out;
}

// Drops a CR only when its LF lies in the same span. A CR that ends the span is kept, since no
// flag tells what follows, and the caller has to take it back if the next span begins with LF. CR
// CR LF becomes CR LF: the first CR is not followed by LF.
std::u32string ModelCompact(const std::u32string& in) {
    std::u32string out;
    for (std::size_t j = 0; j < in.size(); ++j) {
        if (!(in[j] == kCrUnit && j + 1 < in.size() && in[j + 1] == kLfUnit)) {
            out += in[j];
        }
    }
    return out;
}

// Renders the units from from up to but not including to as printable ASCII. A backslash is shown
// as [5C], so that \r in the text can only mean a CR unit.
std::string Show(const std::u32string& units, std::size_t from, std::size_t to) {
    std::string text;
    // Clipping to the size lets SameUnits ask for at + 8 near the end of a string, or past the end
    // of the shorter one.
    for (std::size_t i = from; i < std::min(to, units.size()); ++i) {
        const char32_t u = units[i];
        if (u == kCrUnit) {
            text += "\\r";
        } else if (u == kLfUnit) {
            text += "\\n";
        } else if (u >= 0x20 && u < 0x7F && u != '\\') {
            text += static_cast<char>(u);
        } else {
            // The longest text is a bracket, eight hex digits, a bracket and the terminator, 11
            // bytes in all.
            char hex[16];
            std::snprintf(hex, sizeof hex, "[%X]", static_cast<unsigned>(u));
            text += hex;
        }
    }
    return text;
}

// Equal units, or where they first differ, with a few units of context on both sides.
::testing::AssertionResult SameUnits(const std::u32string& expected, const std::u32string& actual) {
    // The form of std::mismatch with both ends stops at the end of the shorter string. If one
    // string is a prefix of the other, only one iterator reaches its end, so both have to be
    // checked before the strings count as equal.
    const auto [at_expected, at_actual] =
        std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    if (at_expected == expected.end() && at_actual == actual.end()) {
        return ::testing::AssertionSuccess();
    }
    const auto at = static_cast<std::size_t>(at_expected - expected.begin());
    // The units are counted unsigned, so at - 8 would wrap round for a difference in the first
    // units. At 3 the context starts at 0, at 20 it starts at 12.
    const std::size_t from = at > 8 ? at - 8 : 0;
    return ::testing::AssertionFailure()
           << "expected " << expected.size() << " units, got " << actual.size()
           << "; first difference at unit " << at << "\n  expected: ..." << Show(expected, from, at)
           << " | " << Show(expected, at, at + 8) << "...\n  actual:   ..."
           << Show(actual, from, at) << " | " << Show(actual, at, at + 8) << "...";
}

using Param = std::tuple<BuiltKernels, TextEncoding>;

// Runs one kernel set in one encoding. The Run helpers encode the units, call the kernel on raw
// bytes and decode what it wrote, so the tests compare unit strings and do not deal with byte
// order.
class UnitKernelsTest : public ::testing::TestWithParam<Param> {
protected:
    void SetUp() override {
        // A skip raised in SetUp keeps the test body from running, so no kernel of a set this
        // processor lacks is ever called.
        if (!std::get<0>(GetParam()).runnable) {
            GTEST_SKIP() << SkipReason(std::get<0>(GetParam()));
        }
    }
    [[nodiscard]] TextEncoding encoding() const { return std::get<1>(GetParam()); }
    [[nodiscard]] std::size_t width() const { return UnitWidth(encoding()); }
    // The functions are chosen by unit width alone, so both byte orders of a width share them. The
    // byte order reaches a kernel through the BreakUnitsOf argument of the call.
    [[nodiscard]] UnitKernels kernels() const {
        return std::get<0>(GetParam()).kernels.ForUnitsOf(width());
    }
    // Units to a block of 64 bytes.
    [[nodiscard]] std::size_t block() const { return 64 / width(); }

    std::vector<std::uint8_t> Bytes(const std::u32string& units) const {
        const std::string bytes = UnitBytes(units, encoding());
        return {bytes.begin(), bytes.end()};
    }

    std::u32string Decode(const std::vector<std::uint8_t>& bytes) const {
        return UnitsOf(std::string(bytes.begin(), bytes.end()), encoding());
    }

    ::testing::AssertionResult RunExpand(const std::u32string& in, bool prev_is_cr, bool next_is_lf,
                                         std::u32string* out, std::size_t offset = 0) const {
        // Room for twice the input, the worst case, in which every unit is a lone break: 200 LF
        // become 400 units.
        Buffers buffers(Bytes(in), 2 * in.size() * width(), offset);
        // The kernel counts in units, both for the length it takes and for the one it returns,
        // hence the factor width() wherever bytes are meant.
        const std::size_t units =
            kernels().expand(buffers.In(), in.size(), BreakUnitsOf(encoding()), prev_is_cr,
                             next_is_lf, buffers.Out());
        std::vector<std::uint8_t> written;
        ::testing::AssertionResult fits = buffers.Written(units * width(), &written);
        *out = Decode(written);
        // The answer goes back to the caller instead of being asserted here, so that the caller's
        // ASSERT_TRUE ends the test and reports its own trace.
        return fits;
    }

    ::testing::AssertionResult RunCompact(const std::u32string& in, std::u32string* out,
                                          std::size_t offset = 0) const {
        // Compacting only removes units, so the output gets no more room than the input has.
        Buffers buffers(Bytes(in), in.size() * width(), offset);
        const std::size_t units =
            kernels().compact(buffers.In(), in.size(), BreakUnitsOf(encoding()), buffers.Out());
        std::vector<std::uint8_t> written;
        ::testing::AssertionResult fits = buffers.Written(units * width(), &written);
        *out = Decode(written);
        return fits;
    }

    // in place: the output is written over the input's own bytes.
    ::testing::AssertionResult RunToLf(const std::u32string& in, bool prev_is_cr,
                                       std::u32string* out, std::size_t offset = 0,
                                       bool in_place = false) const {
        // Each break becomes one LF, so the input's size is enough here too.
        Buffers buffers(Bytes(in), in.size() * width(), offset);
        std::uint8_t* to = buffers.Out();
        // The kernel reads its input from the output buffer in this mode, so the input has to be
        // there before the call.
        if (in_place && !in.empty()) {
            std::copy_n(buffers.In(), in.size() * width(), to);
        }
        // In place, both pointers are the same. That can work because the output never gets ahead
        // of the input, but a kernel that stores a whole block must have read all the units that
        // the store covers.
        const std::size_t units = kernels().to_lf(in_place ? to : buffers.In(), in.size(),
                                                  BreakUnitsOf(encoding()), prev_is_cr, to);
        std::vector<std::uint8_t> written;
        ::testing::AssertionResult fits = buffers.Written(units * width(), &written);
        *out = Decode(written);
        return fits;
    }

    // Units whose bytes hold 0D or 0A (or both) but that are neither CR nor LF, U+0000, the
    // mark and its swapped twin, and for UTF-32 units beyond 16 bits.
    [[nodiscard]] std::u32string LookAlikes() const {
        // Next to each other these also form breaks at the wrong alignment. In UTF-16LE, 0x0D00
        // and 0x0A00 are the bytes 00 0D 00 0A, and the two bytes from the second on read as CR.
        std::u32string units = {0x0D0A, 0x0A0D, 0x0D00, 0x0A00, 0x0D0D, 0x0000, 0xFEFF, 0xFFFE};
        if (width() == 4) {
            // 0x000D000A holds a CR and an LF as 16-bit halves, and 0x0D000000 is CR with its
            // bytes reversed. Several of these lie above 0x10FFFF and are no code points; the
            // rules copy them like other text.
            units += {0x000D000A, 0x0A000000, 0x0D000000, 0x000A0000, 0x0D0A0D0A, 0x0010FFFF};
        }
        return units;
    }
};

std::u32string Repeat(std::u32string_view piece, std::size_t times) {
    std::u32string text;
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// The expected output is written out by hand, so that it checks the model and the kernel
// independently.
struct ExpandCase {
    std::string name;
    std::u32string in;
    bool prev_is_cr;
    bool next_is_lf;
    std::u32string out;
};

TEST_P(UnitKernelsTest, ExpandNamedCases) {
    // One unit short of a block, so whatever follows it is the block's last unit. In UTF-16 it is
    // 31 letters: in a + CR LF the CR is unit 31 and the LF is unit 32, the first of the next
    // block.
    const std::u32string a = Repeat(U"A", block() - 1);
    const std::u32string full = Repeat(U"A", block());
    const std::u32string look_alikes = LookAlikes();
    // The rows with 101 in them come from breaks that pair up across repetitions. In 100 times LF
    // CR the first LF is alone, each of the next 99 CR has the following LF, and the last CR is
    // alone: 1 + 99 + 1 breaks.
    const ExpandCase cases[] = {
        {"empty", U"", false, false, U""},
        {"empty between CR and LF", U"", true, true, U""},
        {"letter", U"A", false, false, U"A"},
        {"LF", U"\n", false, false, U"\r\n"},
        {"LF LF", U"\n\n", false, false, U"\r\n\r\n"},
        {"CR LF", U"\r\n", false, false, U"\r\n"},
        {"CR at the end of the file", U"\r", false, false, U"\r\n"},
        {"CR before LF", U"\r", false, true, U"\r"},
        {"LF after CR", U"\n", true, false, U"\n"},
        {"LF CR", U"\n\r", false, false, U"\r\n\r\n"},
        {"CR CR LF", U"\r\r\n", false, false, U"\r\n\r\n"},
        {"letter CR letter", U"A\rB", false, false, U"A\r\nB"},
        {"prev only touches the first unit", U"A\n", true, false, U"A\r\n"},
        {"next only touches the last unit", U"\rA", false, true, U"\r\nA"},
        {"look-alikes are text", look_alikes + U"\n", false, false, look_alikes + U"\r\n"},
        {"look-alikes fill a block", Repeat(look_alikes, 20), false, false,
         Repeat(look_alikes, 20)},
        {"pair across a block edge", a + U"\r\nB", false, false, a + U"\r\nB"},
        {"lone CR at a block edge", a + U"\rB", false, false, a + U"\r\nB"},
        {"lone LF after a block", full + U"\nB", false, false, full + U"\r\nB"},
        {"CR ends a full block before LF", a + U"\r", false, true, a + U"\r"},
        {"CR ends a full block at the end of the file", a + U"\r", false, false, a + U"\r\n"},
        {"CR ends the tail before LF", full + U"A\r", false, true, full + U"A\r"},
        {"LF after prev CR, then a block", U"\n" + full, true, false, U"\n" + full},
        {"two breaks in a block", full + U"a\nb\rc" + full + full, false, false,
         full + U"a\r\nb\r\nc" + full + full},
        {"all LF", Repeat(U"\n", 200), false, false, Repeat(U"\r\n", 200)},
        {"all CR", Repeat(U"\r", 200), false, false, Repeat(U"\r\n", 200)},
        {"all CR LF", Repeat(U"\r\n", 100), false, false, Repeat(U"\r\n", 100)},
        {"all LF CR", Repeat(U"\n\r", 100), false, false, Repeat(U"\r\n", 101)},
        {"all lone but the last CR before LF", Repeat(U"\r", 128), false, true,
         Repeat(U"\r\n", 127) + U"\r"},
        {"short lines", Repeat(U"ab\ncd\r\nx\r", 40), false, false,
         Repeat(U"ab\r\ncd\r\nx\r\n", 40)},
    };
    for (const ExpandCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The table also pins the model down, which the random tests trust.
        EXPECT_TRUE(SameUnits(c.out, ModelExpand(c.in, c.prev_is_cr, c.next_is_lf)));
        std::u32string out;
        // A kernel that fails here ends the test, since its output would not be worth comparing;
        // wrong units below let the remaining cases run.
        ASSERT_TRUE(RunExpand(c.in, c.prev_is_cr, c.next_is_lf, &out));
        EXPECT_TRUE(SameUnits(c.out, out));
    }
}

// There are no neighbour flags, because compact is given only the span.
struct CompactCase {
    std::string name;
    std::u32string in;
    std::u32string out;
};

// Only the unit before the span matters: a CR becomes LF whether or not an LF follows, and it is
// the LF that looks back.
struct ToLfCase {
    std::string name;
    std::u32string in;
    bool prev_is_cr;
    std::u32string out;
};

TEST_P(UnitKernelsTest, ToLfNamedCases) {
    const std::u32string a = Repeat(U"A", block() - 1);
    const std::u32string full = Repeat(U"A", block());
    const std::u32string look_alikes = LookAlikes();
    // In the row of short lines, CR CR LF LF holds three breaks, a lone CR, a pair and a lone LF,
    // so each repetition ends with three LF.
    const ToLfCase cases[] = {
        {"empty", U"", false, U""},
        {"empty after CR", U"", true, U""},
        {"letter", U"A", false, U"A"},
        {"LF", U"\n", false, U"\n"},
        {"CR LF", U"\r\n", false, U"\n"},
        {"CR", U"\r", false, U"\n"},
        {"LF after CR ends its pair", U"\nA", true, U"A"},
        {"prev only touches the first unit", U"A\n", true, U"A\n"},
        {"LF CR", U"\n\r", false, U"\n\n"},
        {"CR CR LF", U"\r\r\n", false, U"\n\n"},
        {"letter CR letter", U"A\rB", false, U"A\nB"},
        {"look-alikes are text", look_alikes + U"\r\n" + look_alikes + U"\r", false,
         look_alikes + U"\n" + look_alikes + U"\n"},
        {"look-alikes fill a block", Repeat(look_alikes, 20), false, Repeat(look_alikes, 20)},
        {"pair across a block edge", a + U"\r\nB", false, a + U"\nB"},
        {"lone CR at a block edge", a + U"\rB", false, a + U"\nB"},
        {"LF after prev CR, then a block", U"\n" + full, true, full},
        {"three pairs in a block", U"a\r\nb\r\nc\r\n" + full, false, U"a\nb\nc\n" + full},
        {"all CR LF", Repeat(U"\r\n", 150), false, Repeat(U"\n", 150)},
        {"all CR", Repeat(U"\r", 150), false, Repeat(U"\n", 150)},
        {"all LF CR", Repeat(U"\n\r", 100), false, Repeat(U"\n", 101)},
        {"short lines", Repeat(U"ab\r\ncd\r\r\n\n", 40), false, Repeat(U"ab\ncd\n\n\n", 40)},
    };
    for (const ToLfCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(SameUnits(c.out, ModelToLf(c.in, c.prev_is_cr)));
        // The same case runs from a separate input and over its own bytes, and both must give the
        // same units.
        for (const bool in_place : {false, true}) {
            std::u32string out;
            ASSERT_TRUE(RunToLf(c.in, c.prev_is_cr, &out, 0, in_place));
            EXPECT_TRUE(SameUnits(c.out, out)) << (in_place ? "in place" : "a copy");
        }
    }
}

TEST_P(UnitKernelsTest, CompactNamedCases) {
    const std::u32string a = Repeat(U"A", block() - 1);
    const std::u32string look_alikes = LookAlikes();
    // In the row with two pairs, the letter after the first a completes a block, so both pairs
    // fall into the second block. In the one with CR CR LF, each repetition loses only the CR that
    // touches the LF.
    const CompactCase cases[] = {
        {"empty", U"", U""},
        {"letter", U"A", U"A"},
        {"CR LF", U"\r\n", U"\n"},
        {"LF", U"\n", U"\n"},
        {"CR at the end is kept", U"A\r", U"A\r"},
        {"lone CR", U"A\rB", U"A\rB"},
        {"CR CR LF", U"\r\r\n", U"\r\n"},
        {"LF CR", U"\n\r", U"\n\r"},
        {"look-alikes are text", look_alikes + U"\r\n", look_alikes + U"\n"},
        {"look-alikes fill a block", Repeat(look_alikes, 20), Repeat(look_alikes, 20)},
        {"pair across a block edge", a + U"\r\nB", a + U"\nB"},
        {"CR ends a full block", a + U"\r", a + U"\r"},
        {"two pairs in a block", a + U"a\r\nb\r\nc" + a + a, a + U"a\nb\nc" + a + a},
        {"all CR LF", Repeat(U"\r\n", 150), Repeat(U"\n", 150)},
        {"all CR", Repeat(U"\r", 150), Repeat(U"\r", 150)},
        {"all CR CR LF", Repeat(U"\r\r\n", 50), Repeat(U"\r\n", 50)},
        {"short lines", Repeat(U"ab\r\ncd\r\r\n\n", 40), Repeat(U"ab\ncd\r\n\n", 40)},
    };
    for (const CompactCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(SameUnits(c.out, ModelCompact(c.in)));
        std::u32string out;
        ASSERT_TRUE(RunCompact(c.in, &out));
        EXPECT_TRUE(SameUnits(c.out, out));
    }
}

// CR and LF make up breaks_percent of the units, in equal parts; the rest are letters and now and
// then a look-alike. Dense inputs put pairs, lone ones and runs on every unit of a block; sparse
// ones leave blocks with none, one or two, as text does.
std::u32string RandomUnits(std::mt19937& random, std::size_t n, const std::u32string& look_alikes,
                           int breaks_percent) {
    // Both ends are included, so p takes 100 values and each stands for one percent.
    std::uniform_int_distribution<int> pick(0, 99);
    std::u32string units(n, U'a');
    for (char32_t& u : units) {
        const int p = pick(random);
        // With 60, p below 30 gives CR, below 60 LF, below 90 a letter, and the last ten values a
        // look-alike. The halving is in integers, so 3 gives one value to CR and two to LF.
        // look_alikes must not be empty, as its size is the divisor.
        u = p < breaks_percent / 2 ? kCrUnit
            : p < breaks_percent   ? kLfUnit
            : p < 90               ? static_cast<char32_t>('a' + p % 26)
                                   : look_alikes[random() % look_alikes.size()];
    }
    return units;
}

TEST_P(UnitKernelsTest, RandomShortSpans) {
    // The fixed seed brings the same inputs back on the next run with the same standard library.
    // All draws share this generator, so one more draw changes every input after it.
    std::mt19937 random(20240612);
    const std::u32string look_alikes = LookAlikes();
    // The 40 trials of a length take these in turn, so each length meets dense and sparse input.
    constexpr int kBreaksPercent[] = {60, 10, 3};
    std::uniform_int_distribution<std::size_t> offset(0, 31);
    // Up to three blocks and a bit, so that every tail length meets every path of the block before.
    for (std::size_t n = 0; n <= 3 * block() + 8; ++n) {
        // With 64-byte blocks, n goes up to 104 units in UTF-16 and 56 in UTF-32.
        for (int trial = 0; trial < 40; ++trial) {
            const std::u32string in =
                RandomUnits(random, n, look_alikes, kBreaksPercent[trial % 3]);
            const bool prev_is_cr = random() % 2 == 0;
            const bool next_is_lf = random() % 2 == 0;
            // All three kernels run at the same offset, which the trace leaves out.
            const std::size_t at = offset(random);
            SCOPED_TRACE("n " + std::to_string(n) + ", prev CR " + std::to_string(prev_is_cr) +
                         ", next LF " + std::to_string(next_is_lf) + ", input " + Show(in, 0, n));
            std::u32string out;
            // Assertions that end the test are used throughout, so a broken kernel reports its
            // first bad input and not thousands of them.
            ASSERT_TRUE(RunExpand(in, prev_is_cr, next_is_lf, &out, at));
            ASSERT_TRUE(SameUnits(ModelExpand(in, prev_is_cr, next_is_lf), out));
            ASSERT_TRUE(RunCompact(in, &out, at));
            ASSERT_TRUE(SameUnits(ModelCompact(in), out));
            for (const bool in_place : {false, true}) {
                ASSERT_TRUE(RunToLf(in, prev_is_cr, &out, at, in_place));
                ASSERT_TRUE(SameUnits(ModelToLf(in, prev_is_cr), out)) << in_place;
            }
        }
    }
}

// Runs of text, CR, LF and CR LF of random lengths, then span lengths as the converters use them:
// many short ones, some around a block and a few long.
struct LongInput {
    std::u32string units;
    // Each length is at least 1, and together they add up to units.size(), so the tests can walk
    // the input without checking for its end.
    std::vector<std::size_t> span_lengths;
};

LongInput MakeLongInput(const std::u32string& look_alikes) {
    constexpr std::size_t kSize = 1 << 20;
    std::mt19937 random(78);
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_int_distribution<std::size_t> run(1, 150);
    LongInput made;
    // A run is finished once begun, so the input ends up somewhat longer than kSize: 150 pairs
    // begun one unit short of it end 299 units past it.
    while (made.units.size() < kSize) {
        const std::size_t length = run(random);
        // Kinds 4 to 9 fall to the default, so about six runs in ten are plain letters and leave
        // blocks without breaks.
        const int k = kind(random);
        for (std::size_t i = 0; i < length; ++i) {
            switch (k) {
            case 0:
                made.units += kLfUnit;
                break;
            case 1:
                made.units += kCrUnit;
                break;
            case 2:
                made.units += U"\r\n";
                break;
            case 3:
                made.units += RandomUnits(random, 1, look_alikes, 60);
                break;
            default:
                made.units += static_cast<char32_t>('a' + i % 26);
                break;
            }
        }
    }
    std::uniform_int_distribution<int> size_class(0, 99);
    std::size_t covered = 0;
    while (covered < made.units.size()) {
        const int c = size_class(random);
        // Half of the spans have 1 to 130 units, 30 in 100 have exactly 121, 17 in 100 have 131 to
        // 2130, and the remaining 3 have 20000 to 119999.
        std::size_t length = c < 50   ? 1 + random() % 130
                             : c < 80 ? 121
                             : c < 97 ? 131 + random() % 2000
                                      : 20000 + random() % 100000;
        // Cuts the last span to what is left, so that covered lands exactly on the end.
        length = std::min(length, made.units.size() - covered);
        made.span_lengths.push_back(length);
        covered += length;
    }
    return made;
}

TEST_P(UnitKernelsTest, ExpandCarriesStateAcrossSpans) {
    const LongInput input = MakeLongInput(LookAlikes());
    const std::u32string& all = input.units;
    std::u32string joined;
    std::size_t at = 0;
    for (const std::size_t length : input.span_lengths) {
        const std::u32string span = all.substr(at, length);
        // The neighbours are read from the whole input. If a pair is cut, the first span is told
        // that LF follows and keeps its CR, and the second is told that CR came before and keeps
        // its LF, so the joined text has one CR LF.
        const bool prev_is_cr = at > 0 && all[at - 1] == kCrUnit;
        // The last span has nothing after it, so a CR at the very end counts as alone and is
        // expanded.
        const bool next_is_lf = at + length < all.size() && all[at + length] == kLfUnit;
        std::u32string out;
        ASSERT_TRUE(RunExpand(span, prev_is_cr, next_is_lf, &out)) << "span at " << at;
        joined += out;
        at += length;
    }
    // The expected text comes from the model run over the uncut input, so the result must not
    // depend on where the spans were cut.
    EXPECT_TRUE(SameUnits(ModelExpand(all, false, false), joined));
}

// A span that begins with LF after a span that ended with CR: the CR was copied, and the caller
// steps back over it before appending.
TEST_P(UnitKernelsTest, CompactCarriesStateAcrossSpans) {
    const LongInput input = MakeLongInput(LookAlikes());
    const std::u32string& all = input.units;
    std::u32string joined;
    std::size_t at = 0;
    for (const std::size_t length : input.span_lengths) {
        // Reading all[at] is within bounds because no span is empty. The span before ended with
        // this CR, and compact keeps a final CR, so the last unit of joined is the one to remove.
        if (at > 0 && all[at - 1] == kCrUnit && all[at] == kLfUnit) {
            joined.pop_back();
        }
        std::u32string out;
        ASSERT_TRUE(RunCompact(all.substr(at, length), &out)) << "span at " << at;
        joined += out;
        at += length;
    }
    EXPECT_TRUE(SameUnits(ModelCompact(all), joined));
}

TEST_P(UnitKernelsTest, ToLfCarriesStateAcrossSpans) {
    const LongInput input = MakeLongInput(LookAlikes());
    const std::u32string& all = input.units;
    std::u32string joined;
    std::size_t at = 0;
    for (const std::size_t length : input.span_lengths) {
        const bool prev_is_cr = at > 0 && all[at - 1] == kCrUnit;
        std::u32string out;
        // Spans of even length are converted in place and the others into a separate buffer, so
        // both ways take part in one walk.
        ASSERT_TRUE(RunToLf(all.substr(at, length), prev_is_cr, &out, 0, length % 2 == 0))
            << "span at " << at;
        joined += out;
        at += length;
    }
    EXPECT_TRUE(SameUnits(ModelToLf(all, false), joined));
}

// Sets that cannot run here are listed as well, so they appear in the results as skipped instead
// of being absent.
std::vector<Param> AllParams() {
    std::vector<Param> params;
    for (const BuiltKernels& built : AllBuiltKernels()) {
        for (const TextEncoding encoding : testing::kUnitEncodings) {
            params.emplace_back(built, encoding);
        }
    }
    return params;
}

std::string ParamName(const ::testing::TestParamInfo<Param>& info) {
    std::string encoding(EncodingName(std::get<1>(info.param)));
    // GoogleTest allows only letters, digits and underscores in these names, so the hyphens are
    // removed: UTF-16LE becomes UTF16LE.
    encoding.erase(std::remove(encoding.begin(), encoding.end(), '-'), encoding.end());
    return std::string(std::get<0>(info.param).kernels.name) + "_" + encoding;
}

INSTANTIATE_TEST_SUITE_P(Built, UnitKernelsTest, ::testing::ValuesIn(AllParams()), ParamName);

} // namespace
} // namespace tarvel::convert
