/*
 * Checks how the encoding of a text is settled from its first bytes, from an encoding named by the
 * user, or from both, and what CR and LF look like as units of that encoding. Most tests walk a
 * table of byte strings and hand each to the function under test, with the row's description in
 * the trace so that a failure names its row. Nothing touches a file and the tests share no state,
 * so they can run in any order.
 */
#include "convert/text_encoding.h"
#include "support/bytes_equal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tarvel::convert {
namespace {

// The marks, parts of them, and look-alikes: only a whole mark at the very start counts, and the
// UTF-32LE mark wins over the UTF-16LE one it begins with.
TEST(TextEncoding, TheFirstBytesNameTheEncoding) {
    struct Case {
        const char* what;
        std::string start;
        TextEncoding encoding;
    };
    // Rows with a NUL byte pass an explicit length, because a std::string built from a bare
    // literal stops at the first NUL: without the 4, the UTF-32LE mark would shrink to FF FE and
    // become the UTF-16LE row. The literal before the letter a is split because a is a hex digit
    // and would otherwise be read as part of the \xFE escape.
    const Case cases[] = {
        {"nothing", "", TextEncoding::kBytes},
        {"plain text", "ab\r\n", TextEncoding::kBytes},
        {"UTF-16LE mark", "\xFF\xFE", TextEncoding::kUtf16Le},
        {"UTF-16LE mark and a letter",
         std::string("\xFF\xFE"
                     "a\0",
                     4),
         TextEncoding::kUtf16Le},
        {"UTF-16LE mark and half a unit", std::string("\xFF\xFE\0", 3), TextEncoding::kUtf16Le},
        {"UTF-16BE mark", "\xFE\xFF", TextEncoding::kUtf16Be},
        {"UTF-32LE mark", std::string("\xFF\xFE\0\0", 4), TextEncoding::kUtf32Le},
        {"UTF-32BE mark", std::string("\0\0\xFE\xFF", 4), TextEncoding::kUtf32Be},
        {"three bytes of the UTF-32BE mark", std::string("\0\0\xFE", 3), TextEncoding::kBytes},
        {"UTF-8 mark", "\xEF\xBB\xBF", TextEncoding::kUtf8WithMark},
        {"two bytes of the UTF-8 mark", "\xEF\xBB", TextEncoding::kBytes},
        {"one byte of a mark", "\xFF", TextEncoding::kBytes},
        {"a mark not at the start", "a\xFF\xFE", TextEncoding::kBytes},
        {"NUL bytes without a mark", std::string("\0\0\0\0", 4), TextEncoding::kBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Comparing the names instead of the enumerators makes a failure print readable text.
        EXPECT_EQ(EncodingName(c.encoding),
                  EncodingName(EncodingOfStart(testing::AsBytes(c.start))));
    }
}

// With an encoding given for unmarked text, a file without a mark is of that encoding; a mark
// keeps its own, a UTF-8 one too, and FF FE 00 00 is UTF-16LE's mark when UTF-16LE is given.
TEST(TextEncoding, AGivenEncodingTakesOnlyUnmarkedText) {
    struct Case {
        const char* what;
        std::string start;
        std::optional<TextEncoding> given;
        TextEncoding encoding;
        // True only where an encoding is given and the bytes open with no mark. The row with the
        // same mark needs it: the encoding is UTF-16LE either way, and only this flag tells that
        // the mark decided.
        bool taken_as_given;
    };
    // Three rows share these bytes and differ only in the given encoding: UTF-16BE and UTF-32LE
    // leave them the UTF-32LE mark, while UTF-16LE makes them its own mark followed by a U+0000
    // unit.
    const std::string le32_mark("\xFF\xFE\0\0", 4);
    const Case cases[] = {
        {"nothing given", "a\n", std::nullopt, TextEncoding::kBytes, false},
        {"nothing given, a mark", "\xFE\xFF", std::nullopt, TextEncoding::kUtf16Be, false},
        {"unmarked", std::string("a\0\n\0", 4), TextEncoding::kUtf16Le, TextEncoding::kUtf16Le,
         true},
        {"unmarked, UTF-32BE", std::string("\0\0\0a", 4), TextEncoding::kUtf32Be,
         TextEncoding::kUtf32Be, true},
        {"empty", "", TextEncoding::kUtf32Le, TextEncoding::kUtf32Le, true},
        {"one byte", "a", TextEncoding::kUtf16Be, TextEncoding::kUtf16Be, true},
        {"the same mark", "\xFF\xFE", TextEncoding::kUtf16Le, TextEncoding::kUtf16Le, false},
        {"another mark", "\xFE\xFF", TextEncoding::kUtf16Le, TextEncoding::kUtf16Be, false},
        {"a UTF-32 mark", le32_mark, TextEncoding::kUtf16Be, TextEncoding::kUtf32Le, false},
        {"a UTF-16 mark",
         std::string("\xFF\xFE"
                     "a\0",
                     4),
         TextEncoding::kUtf32Le, TextEncoding::kUtf16Le, false},
        {"FF FE 00 00 under UTF-16LE", le32_mark, TextEncoding::kUtf16Le, TextEncoding::kUtf16Le,
         false},
        {"FF FE 00 00 under UTF-32LE", le32_mark, TextEncoding::kUtf32Le, TextEncoding::kUtf32Le,
         false},
        {"a UTF-8 mark", "\xEF\xBB\xBF", TextEncoding::kUtf16Le, TextEncoding::kUtf8WithMark,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FileEncoding found = EncodingOfFile(testing::AsBytes(c.start), c.given);
        EXPECT_EQ(EncodingName(c.encoding), EncodingName(found.encoding));
        EXPECT_EQ(c.taken_as_given, found.given);
    }
}

// The names --encoding takes, in any letter case; no other.
TEST(TextEncoding, TheGivenEncodingsAreNamedAsTheOptionNamesThem) {
    for (const TextEncoding encoding : {TextEncoding::kUtf16Le, TextEncoding::kUtf16Be,
                                        TextEncoding::kUtf32Le, TextEncoding::kUtf32Be}) {
        const std::string name(GivenEncodingName(encoding));
        SCOPED_TRACE(name);
        EXPECT_EQ(encoding, GivenEncodingNamed(name));
        std::string upper = name;
        for (char& c : upper) {
            // Upper-cases ASCII letters by arithmetic, independent of the locale: 'u' is 117 - 97
            // + 65 = 85, 'U'. Digits and hyphens pass through unchanged.
            c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        }
        EXPECT_EQ(encoding, GivenEncodingNamed(upper));
    }
    // Near misses must fail too: a missing hyphen, a missing byte order, a trailing space, and
    // encodings that exist as enumerators but can't be given.
    for (const char* other : {"", "utf-8", "utf16le", "utf-16", "bytes", "utf-16le ", "latin1"}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(GivenEncodingNamed(other));
    }
}

// The kernels compare units as this processor reads them; CR and LF read from the bytes the
// encoding writes them as must be the units BreakUnitsOf gives.
TEST(TextEncoding, BreakUnitsAreTheUnitsAsTheyStandInMemory) {
    struct Case {
        TextEncoding encoding;
        std::string cr;
        std::string lf;
    };
    const Case cases[] = {
        {TextEncoding::kUtf16Le, std::string("\r\0", 2), std::string("\n\0", 2)},
        {TextEncoding::kUtf16Be, std::string("\0\r", 2), std::string("\0\n", 2)},
        {TextEncoding::kUtf32Le, std::string("\r\0\0\0", 4), std::string("\n\0\0\0", 4)},
        {TextEncoding::kUtf32Be, std::string("\0\0\0\r", 4), std::string("\0\0\0\n", 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(EncodingName(c.encoding)));
        const std::size_t width = UnitWidth(c.encoding);
        // An assertion, not an expectation: ReadUnit is told to read width bytes, so a shorter
        // string in the table must end the test before the read.
        ASSERT_EQ(c.cr.size(), width);
        const LineBreakUnits breaks = BreakUnitsOf(c.encoding);
        // Holds on either kind of processor, since both sides follow its byte order: the UTF-16BE
        // bytes 00 0D read as 0x0D00 on a little-endian one and as 0x000D on a big-endian one.
        EXPECT_EQ(ReadUnit(testing::AsBytes(c.cr).data(), width), breaks.cr);
        EXPECT_EQ(ReadUnit(testing::AsBytes(c.lf).data(), width), breaks.lf);
    }
}

} // namespace
} // namespace tarvel::convert
