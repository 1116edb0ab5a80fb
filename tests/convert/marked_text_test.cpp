// Inputs that begin with the byte-order mark of UTF-16 or UTF-32, converted in code units of that
// width and byte order: named cases for every mark and both directions, the model on random text
// whatever the buffers and kernels, the binary check on U+0000 units, and files that are bytes
// although they look like a mark.

#include "converter_fixture.h"
#include "support/bytes_equal.h"
#include "support/reference_model.h"
#include "support/text_units.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tarvel::convert {
namespace {

using testing::BytesEqual;
using testing::MarkOf;
using testing::ReadFile;
using testing::UnitBytes;
using testing::Units;
using testing::WriteFile;

// The blocks the converters work in, in bytes: a hand-over period of unix2dos, 1024 of dos2unix.
constexpr std::size_t kLfToCrLfBlock = 176000;
constexpr std::size_t kCrLfToLfBlock = 247808;

std::string Describe(TextEncoding encoding, Direction direction) {
    return std::string(EncodingName(encoding)) + ", " + Name(direction);
}

struct UnitCase {
    std::string what;
    std::u32string units;    // after the mark
    std::string tail;        // bytes after the last whole unit
    std::u32string expected; // the units after the mark, converted; the tail follows as it is
};

std::vector<UnitCase> UnitCases(Direction direction, TextEncoding encoding) {
    const std::size_t width = UnitWidth(encoding);
    const bool to_crlf = direction == Direction::kLfToCrLf;
    // With the mark, these letters and one unit more fill the first block exactly.
    const std::size_t block = to_crlf ? kLfToCrLfBlock : kCrLfToLfBlock;
    const std::u32string fill = Units(std::string(block / width - 2, 'A'));
    const std::string part(width - 1, 'z');
    // All of an LF unit but its last byte.
    const std::string part_of_lf = UnitBytes(U"\n", encoding).substr(0, width - 1);
    // Units whose bytes hold 0D or 0A without being CR or LF: U+0D0A, U+0A0D, U+0D00, U+010D.
    const std::u32string look_alikes = U"\u0D0A\u0A0D\u0D00\u010D";
    return {
        {"lone CR", U"a\rb", "", to_crlf ? U"a\r\nb" : U"a\rb"},
        {"lone LF", U"a\nb", "", to_crlf ? U"a\r\nb" : U"a\nb"},
        {"CR LF", U"a\r\nb", "", to_crlf ? U"a\r\nb" : U"a\nb"},
        {"CR CR LF LF", U"\r\r\n\n", "", to_crlf ? U"\r\n\r\n\r\n" : U"\r\n\n"},
        {"CR LF split at a block end", fill + U"\r\nb", "", fill + (to_crlf ? U"\r\nb" : U"\nb")},
        {"lone CR ending a block", fill + U"\rb", "", fill + (to_crlf ? U"\r\nb" : U"\rb")},
        {"lone LF opening a block", fill + U"b\n", "", fill + (to_crlf ? U"b\r\n" : U"b\n")},
        {"lone CR ending the file", U"a\r", "", to_crlf ? U"a\r\n" : U"a\r"},
        {"odd trailing byte", U"a\nb", part, to_crlf ? U"a\r\nb" : U"a\nb"},
        {"lone CR before a trailing part of a unit", U"a\r", part, to_crlf ? U"a\r\n" : U"a\r"},
        {"CR LF before a trailing part of a unit", U"a\r\n", part, to_crlf ? U"a\r\n" : U"a\n"},
        {"CR ending a block before all of an LF unit but a byte", fill + U"\r", part_of_lf,
         fill + (to_crlf ? U"\r\n" : U"\r")},
        {"empty line right after the mark", U"\nb", "", to_crlf ? U"\r\nb" : U"\nb"},
        {"empty after the mark: the mark alone", U"", "", U""},
        {"the mark and a part of a unit", U"", part, U""},
        {"units holding the bytes of CR and LF are text", look_alikes + U"\n" + look_alikes, "",
         look_alikes + (to_crlf ? U"\r\n" : U"\n") + look_alikes},
        {"a second mark is text", U"\uFEFF\r\n", "", to_crlf ? U"\uFEFF\r\n" : U"\uFEFF\n"},
    };
}

// Each mark, each direction, each case, byte for byte; the mark and the encoding stay.
TEST_F(ConverterTest, MarkedTextIsConvertedInItsOwnUnits) {
    for (const TextEncoding encoding : testing::kUnitEncodings) {
        for (const Direction direction : {Direction::kLfToCrLf, Direction::kCrLfToLf}) {
            for (const UnitCase& c : UnitCases(direction, encoding)) {
                SCOPED_TRACE(c.what + ", " + Describe(encoding, direction));
                const std::string mark = MarkOf(encoding);
                WriteFile(in_, mark + UnitBytes(c.units, encoding) + c.tail);
                auto result = Convert(direction, in_, out_);
                ASSERT_TRUE(result) << result.error().Message();
                EXPECT_FALSE(result.value().looks_binary);
                EXPECT_TRUE(
                    BytesEqual(mark + UnitBytes(c.expected, encoding) + c.tail, ReadFile(out_)));
            }
        }
    }
}

// What went wrong: unix2dos wrote 0D 0A 00 for the LF unit 0A 00, and every character after the
// first line break was shifted by one byte.
TEST_F(ConverterTest, AUtf16LineFeedBecomesTheUnitsCrLf) {
    const std::string lf("\xFF\xFE"
                         "l\0i\0n\0e\0"
                         "1\0\n\0"
                         "l\0i\0n\0e\0"
                         "2\0\n\0",
                         26);
    const std::string crlf("\xFF\xFE"
                           "l\0i\0n\0e\0"
                           "1\0\r\0\n\0"
                           "l\0i\0n\0e\0"
                           "2\0\r\0\n\0",
                           30);
    EXPECT_TRUE(BytesEqual(crlf, ConvertBytes(Direction::kLfToCrLf, lf)));
    EXPECT_TRUE(BytesEqual(lf, ConvertBytes(Direction::kCrLfToLf, crlf)));
}

// Only a whole mark at the very start makes units; a UTF-8 mark, part of a mark or a mark later
// on leave the file to the byte rules.
TEST_F(ConverterTest, FilesWithoutAWholeMarkAreBytes) {
    struct Case {
        const char* what;
        std::string in;
    };
    const Case cases[] = {
        {"a UTF-8 mark", "\xEF\xBB\xBF"
                         "a\nb\r\nc\r"},
        {"three bytes of the UTF-32BE mark", std::string("\0\0\xFE\n\r\n", 6)},
        {"FF alone", "\xFF\n\r"},
        {"FE alone", "\xFE\r\n\n"},
        {"a mark after the first byte", std::string("a\xFF\xFE\n\0", 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(
            BytesEqual(testing::ModelLfToCrLf(c.in), ConvertBytes(Direction::kLfToCrLf, c.in)));
        EXPECT_TRUE(
            BytesEqual(testing::ModelCrLfToLf(c.in), ConvertBytes(Direction::kCrLfToLf, c.in)));
    }
}

// A text of 16-bit units holds zero bytes in nearly every unit; only a U+0000 unit makes it look
// binary, wherever it lies. A zero byte in a trailing part of a unit is no unit.
TEST_F(ConverterTest, MarkedTextLooksBinaryOnlyWithAU0000Unit) {
    struct Case {
        const char* what;
        std::u32string units;
        std::string tail;
        bool looks_binary;
    };
    const std::u32string far = Units(std::string(300'000, 'a'));
    const Case cases[] = {
        {"plain text", U"a\r\nb\n", "", false},
        {"units with a zero byte", U"\u0100\u0A00\u000D\u2000", "", false},
        {"a U+0000 unit", U"a" + std::u32string(1, U'\0') + U"\n", "", true},
        {"a U+0000 unit many blocks in", far + U"\n" + std::u32string(1, U'\0'), "", true},
        {"a zero byte in a trailing part of a unit", U"a\n", std::string(1, '\0'), false},
    };
    for (const TextEncoding encoding : testing::kUnitEncodings) {
        for (const Direction direction : {Direction::kLfToCrLf, Direction::kCrLfToLf}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.what) + ", " + Describe(encoding, direction));
                WriteFile(in_, MarkOf(encoding) + UnitBytes(c.units, encoding) + c.tail);
                auto result = Convert(direction, in_, out_);
                ASSERT_TRUE(result) << result.error().Message();
                EXPECT_EQ(c.looks_binary, result.value().looks_binary);
            }
        }
    }
}

// Random units rich in CR and LF, with look-alikes and U+0000 among them, but not first: after FF
// FE it would make the UTF-32LE mark.
std::u32string RandomUnits(std::mt19937& random, std::size_t n, std::size_t width) {
    static const char32_t kSixteen[] = {U'\r', U'\n',  U'\r',  U'\n',  U'a',
                                        U' ',  0x0D0A, 0x0A0D, 0x0000, 0xFEFF};
    static const char32_t kThirtyTwo[] = {0x000D000A, 0x0A0D0000, 0x0010FFFF};
    std::u32string units(n, U'a');
    for (char32_t& u : units) {
        const auto pick = random() % (width == 4 ? 13 : 10);
        u = pick < 10 ? kSixteen[pick] : kThirtyTwo[pick - 10];
    }
    if (!units.empty() && units[0] == 0) {
        units[0] = U'a';
    }
    return units;
}

// Buffers of an odd size cut the blocks short, so that they end far from the hand-over periods;
// the result must not depend on it, nor on the kernels.
TEST_F(ConverterTest, MarkedTextMatchesTheModelWhateverTheBuffersAndKernels) {
    std::mt19937 random(1313);
    for (const TextEncoding encoding : testing::kUnitEncodings) {
        const std::size_t width = UnitWidth(encoding);
        const std::u32string units = RandomUnits(random, (1 << 20) / width + 7, width);
        for (const std::string& tail : {std::string(), std::string(width - 1, '\r')}) {
            const std::string mark = MarkOf(encoding);
            WriteFile(in_, mark + UnitBytes(units, encoding) + tail);
            for (const Direction direction : {Direction::kLfToCrLf, Direction::kCrLfToLf}) {
                const std::u32string expected = direction == Direction::kLfToCrLf
                                                    ? testing::ModelLfToCrLf(units)
                                                    : testing::ModelCrLfToLf(units);
                for (const std::size_t buffer : {std::size_t{4099}, std::size_t{65536},
                                                 files::FileAccess::kDefaultBufferSize}) {
                    for (const Kernels& kernels : KernelsToSweep()) {
                        SCOPED_TRACE(Describe(encoding, direction) + ", buffer " +
                                     std::to_string(buffer) + ", " + std::string(kernels.name) +
                                     (tail.empty() ? "" : ", trailing part"));
                        auto result = Convert(direction, in_, out_, buffer, kernels);
                        ASSERT_TRUE(result) << result.error().Message();
                        EXPECT_TRUE(result.value().looks_binary);
                        ASSERT_TRUE(BytesEqual(mark + UnitBytes(expected, encoding) + tail,
                                               ReadFile(out_)));
                    }
                }
            }
        }
    }
}

// Files of every size around the first blocks' ends, one unit either side, with and without a
// trailing part of a unit: the pairs and lone breaks that fall there.
TEST_F(ConverterTest, MarkedTextMatchesTheModelAroundTheBlockEnds) {
    std::mt19937 random(77);
    for (const TextEncoding encoding : testing::kUnitEncodings) {
        const std::size_t width = UnitWidth(encoding);
        for (const Direction direction : {Direction::kLfToCrLf, Direction::kCrLfToLf}) {
            const std::size_t block =
                direction == Direction::kLfToCrLf ? kLfToCrLfBlock : kCrLfToLfBlock;
            for (const std::size_t end : {block, 2 * block}) {
                for (std::size_t size = end - 2 * width; size <= end + 2 * width; ++size) {
                    SCOPED_TRACE(Describe(encoding, direction) + ", " + std::to_string(size) +
                                 " bytes");
                    const std::u32string units =
                        RandomUnits(random, size / width - 1, width); // the mark is one unit
                    const std::string tail(size % width, 'z');
                    const std::string mark = MarkOf(encoding);
                    const std::u32string expected = direction == Direction::kLfToCrLf
                                                        ? testing::ModelLfToCrLf(units)
                                                        : testing::ModelCrLfToLf(units);
                    ASSERT_TRUE(BytesEqual(
                        mark + UnitBytes(expected, encoding) + tail,
                        ConvertBytes(direction, mark + UnitBytes(units, encoding) + tail)));
                }
            }
        }
    }
}

// Text without a mark, taken as the encoding given for it: converted in its units as marked text
// is, nothing put in front, a trailing part of a unit copied as it is. Without the given encoding
// unix2dos wrote a lone 0D byte before each 0A of a unit, shifting every later unit by a byte.
TEST_F(ConverterTest, UnmarkedTextIsConvertedInTheUnitsOfTheGivenEncoding) {
    struct Case {
        std::string what;
        std::u32string units;
        std::string tail; // bytes after the last whole unit
    };
    for (const TextEncoding encoding : testing::kUnitEncodings) {
        const std::size_t width = UnitWidth(encoding);
        // These letters fill the first block of unix2dos (of dos2unix) but a unit: a pair after
        // them straddles its end.
        const std::u32string fill = Units(std::string(kLfToCrLfBlock / width - 1, 'A'));
        const std::u32string long_fill = Units(std::string(kCrLfToLfBlock / width - 1, 'A'));
        const std::string part_of_lf = UnitBytes(U"\n", encoding).substr(0, width - 1);
        const Case cases[] = {
            {"LF", U"one\ntwo\n", ""},
            {"CR LF", U"one\r\ntwo\r\n", ""},
            {"lone CR", U"one\rtwo\r", ""},
            {"every kind", U"a\r\nb\nc\rd\r\r\n\n", ""},
            {"a unit split at the end", U"a\r\nb\n", std::string(width - 1, 'z')},
            {"a CR before all of an LF unit but a byte", U"a\r", part_of_lf},
            {"a CR LF pair across a block end", fill + U"\r\nb\n", ""},
            {"a CR LF pair across a longer block's end", long_fill + U"\r\nb\r", ""},
            {"nothing", U"", ""},
            {"a part of a unit alone", U"", std::string(width - 1, '\n')},
        };
        for (const Direction direction : {Direction::kLfToCrLf, Direction::kCrLfToLf}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(c.what + ", " + Describe(encoding, direction));
                const std::u32string expected = direction == Direction::kLfToCrLf
                                                    ? testing::ModelLfToCrLf(c.units)
                                                    : testing::ModelCrLfToLf(c.units);
                given_encoding_ = encoding;
                WriteFile(in_, UnitBytes(c.units, encoding) + c.tail);
                auto result = Convert(direction, in_, out_);
                ASSERT_TRUE(result) << result.error().Message();
                EXPECT_FALSE(result.value().looks_binary);
                EXPECT_TRUE(BytesEqual(UnitBytes(expected, encoding) + c.tail, ReadFile(out_)));
            }
        }
    }
}

// Given an encoding, an unmarked file has no mark: its first unit is text, and a file of one
// unit without a line break gets one, as a longer file does.
TEST_F(ConverterTest, UnmarkedTextOfTheGivenEncodingGetsItsMissingLastLineBreak) {
    struct Case {
        std::u32string units;
        std::u32string expected_unix2dos;
        std::u32string expected_dos2unix;
    };
    const Case cases[] = {
        {U"a", U"a\r\n", U"a\n"},
        {U"ab", U"ab\r\n", U"ab\n"},
        {U"a\n", U"a\r\n", U"a\n"},
        {U"", U"", U""},
    };
    add_final_line_break_ = true;
    for (const TextEncoding encoding : testing::kUnitEncodings) {
        given_encoding_ = encoding;
        for (const Direction direction : {Direction::kLfToCrLf, Direction::kCrLfToLf}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(Describe(encoding, direction) + ", " + std::to_string(c.units.size()) +
                             " units");
                WriteFile(in_, UnitBytes(c.units, encoding));
                auto result = Convert(direction, in_, out_);
                ASSERT_TRUE(result) << result.error().Message();
                const std::u32string& expected =
                    direction == Direction::kLfToCrLf ? c.expected_unix2dos : c.expected_dos2unix;
                EXPECT_TRUE(BytesEqual(UnitBytes(expected, encoding), ReadFile(out_)));
            }
        }
    }
}

// Given an encoding, an unmarked file looks binary only with a U+0000 unit, as a marked one.
TEST_F(ConverterTest, UnmarkedTextOfTheGivenEncodingLooksBinaryOnlyWithAU0000Unit) {
    for (const TextEncoding encoding : testing::kUnitEncodings) {
        for (const bool nul : {false, true}) {
            SCOPED_TRACE(Describe(encoding, Direction::kLfToCrLf) + (nul ? ", U+0000" : ""));
            given_encoding_ = encoding;
            WriteFile(in_, UnitBytes(nul ? std::u32string(U"a\n") + U'\0' : U"a\n", encoding));
            auto result = Convert(Direction::kLfToCrLf, in_, out_);
            ASSERT_TRUE(result) << result.error().Message();
            EXPECT_EQ(nul, result.value().looks_binary);
        }
    }
}

// A mark says more than the given encoding: a file keeps its mark's encoding, whatever is given.
// FF FE 00 00 under a given UTF-16LE is that mark and a U+0000 unit.
TEST_F(ConverterTest, AMarkedFileKeepsItsMarksEncodingWhateverIsGiven) {
    for (const TextEncoding marked : testing::kUnitEncodings) {
        for (const TextEncoding given : testing::kUnitEncodings) {
            if (marked == TextEncoding::kUtf32Le && given == TextEncoding::kUtf16Le) {
                continue;
            }
            SCOPED_TRACE(std::string(EncodingName(marked)) + " marked, " +
                         std::string(EncodingName(given)) + " given");
            given_encoding_ = given;
            const std::string mark = MarkOf(marked);
            EXPECT_TRUE(BytesEqual(
                mark + UnitBytes(U"a\r\nb\r\n", marked),
                ConvertBytes(Direction::kLfToCrLf, mark + UnitBytes(U"a\nb\r", marked))));
        }
    }
    given_encoding_ = TextEncoding::kUtf16Le;
    const std::string lf = MarkOf(TextEncoding::kUtf16Le) +
                           UnitBytes(std::u32string(1, U'\0') + U"a\n", TextEncoding::kUtf16Le);
    const std::string crlf = MarkOf(TextEncoding::kUtf16Le) +
                             UnitBytes(std::u32string(1, U'\0') + U"a\r\n", TextEncoding::kUtf16Le);
    EXPECT_TRUE(BytesEqual(crlf, ConvertBytes(Direction::kLfToCrLf, lf)));
    // A UTF-8 mark is a mark too: the file stays bytes.
    EXPECT_TRUE(BytesEqual("\xEF\xBB\xBF"
                           "a\r\n",
                           ConvertBytes(Direction::kLfToCrLf, "\xEF\xBB\xBF"
                                                              "a\n")));
}

} // namespace
} // namespace tarvel::convert
