#include "convert/line_break_census.h"
#include "files/file_access.h"
#include "support/faulty_system_calls.h"
#include "support/temp_folder.h"
#include "support/text_units.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace tarvel::convert {

// Found by GoogleTest next to the type, for readable failures.
void PrintTo(const LineBreakCensus& census, std::ostream* out);
void PrintTo(const LineBreakCensus& census, std::ostream* out) {
    *out << "{crlf " << census.crlf << ", lone LF " << census.lone_lf << ", lone CR "
         << census.lone_cr << (census.looks_binary ? ", binary, " : ", ")
         << EncodingName(census.encoding)
         << (census.missing_final_line_break ? ", no final line break}" : "}");
}

namespace {

using testing::WriteFile;

std::string Letters(std::size_t n) {
    return std::string(n, 'A');
}

// Whether the last of units (bytes, or a text's units) is something else than a line break.
template <typename Text> bool EndsInText(const Text& units) {
    return !units.empty() && units.back() != '\r' && units.back() != '\n';
}

// The counts stated directly, one byte at a time.
LineBreakCensus Model(const std::string& text) {
    LineBreakCensus census;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool pair = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
        if (pair) {
            ++census.crlf;
            ++i;
        } else if (text[i] == '\r') {
            ++census.lone_cr;
        } else if (text[i] == '\n') {
            ++census.lone_lf;
        } else if (text[i] == '\0') {
            census.looks_binary = true;
        }
    }
    census.missing_final_line_break = EndsInText(text);
    return census;
}

// The same for a text of units, which the census names by its encoding.
LineBreakCensus ModelOfUnits(const std::u32string& units, TextEncoding encoding) {
    LineBreakCensus census;
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (units[i] == U'\r' && i + 1 < units.size() && units[i + 1] == U'\n') {
            ++census.crlf;
            ++i;
        } else if (units[i] == U'\r') {
            ++census.lone_cr;
        } else if (units[i] == U'\n') {
            ++census.lone_lf;
        } else if (units[i] == 0) {
            census.looks_binary = true;
        }
    }
    census.encoding = encoding;
    census.missing_final_line_break = EndsInText(units);
    return census;
}

class LineBreakCensusTest : public ::testing::Test {
protected:
    testing::TempFolder folder_;
    testing::FaultySystemCalls calls_;
    std::string path_ = folder_ / "in.txt";
};

// Files read through a 4 KiB buffer, so that the reads end at byte 4096.
TEST_F(LineBreakCensusTest, CountsEachKindOfBreakOnceWhereverTheReadsEnd) {
    const std::string nul(1, '\0');
    struct Case {
        const char* what;
        std::string bytes;
        LineBreakCensus census;
    };
    const Case cases[] = {
        {"empty", "", {0, 0, 0, false}},
        {"CR LF text", "a\r\nb\r\n", {2, 0, 0, false}},
        {"LF text", "a\nb\nc", {0, 2, 0, false}},
        {"a CR alone ends the file", "\r", {0, 0, 1, false}},
        {"CR CR LF LF CR", "\r\r\n\n\r", {1, 1, 2, false}},
        {"LF CR is no pair", "\n\r", {0, 1, 1, false}},
        {"CR LF split between two reads", Letters(4095) + "\r\nx", {1, 0, 0, false}},
        {"CR ending a read, then a letter", Letters(4095) + "\rx", {0, 0, 1, false}},
        {"LF opening a read", Letters(4096) + "\n", {0, 1, 0, false}},
        {"nothing but LF", std::string(10'000, '\n'), {0, 10'000, 0, false}},
        {"nothing but CR LF",
         [] {
             std::string pairs;
             for (int i = 0; i < 5000; ++i) {
                 pairs += "\r\n";
             }
             return pairs;
         }(),
         {5000, 0, 0, false}},
        {"a binary file", "PNG" + nul + "\r\n\x1a\n", {1, 1, 0, true}},
        {"a NUL after the first read", Letters(5000) + nul, {0, 0, 0, true}},
    };
    files::FileAccess files(calls_, 4096);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(path_, c.bytes);
        auto census = TakeLineBreakCensus(files, path_);
        ASSERT_TRUE(census) << census.error().Message();
        LineBreakCensus expected = c.census;
        expected.missing_final_line_break = EndsInText(c.bytes);
        EXPECT_EQ(expected, census.value());
    }
    EXPECT_EQ(0, calls_.open_descriptors());
}

// Spans of every length up to a few runs of the wide loop, cut anywhere, against the model: random
// bytes without NUL and with it, nothing but LF, nothing but CR LF (where a byte counter of the
// wide loop that wrapped would show).
TEST_F(LineBreakCensusTest, MatchesTheModelHoweverTheSpansAreCut) {
    std::mt19937 random(42);
    static const char kAlphabet[] = {'\r', '\n', '\r', '\n', 'a', ' ', '\0', 'b', 'c', 'd'};
    constexpr std::size_t kWithoutNul = 6;
    std::vector<std::size_t> sizes;
    for (std::size_t n = 0; n <= 80; ++n) {
        sizes.push_back(n);
    }
    for (std::size_t n : {4079U, 4080U, 4081U, 4097U, 12'345U, 100'000U}) {
        sizes.push_back(n);
    }
    for (const std::size_t size : sizes) {
        for (const char* fill : {"random", "random with NUL", "LF", "CR LF"}) {
            SCOPED_TRACE("size " + std::to_string(size) + ", " + fill);
            const std::string kind = fill;
            std::string text(size, '\n');
            for (std::size_t i = 0; i < size; ++i) {
                if (kind.starts_with("random")) {
                    text[i] =
                        kAlphabet[random() % (kind == "random" ? kWithoutNul : sizeof(kAlphabet))];
                } else if (kind == "CR LF") {
                    text[i] = i % 2 == 0 ? '\r' : '\n';
                }
            }
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
            LineBreakCounter counter;
            for (std::size_t at = 0; at < size;) {
                const std::size_t n = std::min<std::size_t>(size - at, 1 + random() % 9000);
                counter.Count({bytes + at, n});
                at += n;
            }
            ASSERT_EQ(Model(text), counter.census());
        }
    }
}

// Files with a mark are counted in their units and named by their encoding, through a 4 KiB
// buffer; units whose bytes hold 0D and 0A are no line breaks, zero bytes inside units are text.
TEST_F(LineBreakCensusTest, MarkedTextIsCountedInItsUnits) {
    struct Case {
        const char* what;
        std::u32string units; // after the mark
        std::string tail;     // a trailing part of a unit
        LineBreakCensus census;
    };
    files::FileAccess files(calls_, 4096);
    for (const TextEncoding encoding : testing::kUnitEncodings) {
        const std::size_t width = UnitWidth(encoding);
        // With the mark, these letters and a CR fill the first read.
        const std::u32string fill(4096 / width - 2, U'A');
        const Case cases[] = {
            {"the mark alone", U"", "", {0, 0, 0, false}},
            {"every kind of break", U"a\r\nb\nc\rd\r\r\n", "", {2, 1, 2, false}},
            {"units holding the bytes of CR and LF",
             U"\u0D0A\u0A0D\u0D00\u010D",
             "",
             {0, 0, 0, false}},
            {"units with a zero byte", U"\u0100\u0A00\u2000", "", {0, 0, 0, false}},
            {"a U+0000 unit", U"a" + std::u32string(1, U'\0'), "", {0, 0, 0, true}},
            {"CR LF split between two reads", fill + U"\r\nx", "", {1, 0, 0, false}},
            {"CR ending a read, then a letter", fill + U"\rx", "", {0, 0, 1, false}},
            {"a CR before a trailing part of a unit",
             U"a\r",
             std::string(width - 1, '\n'),
             {0, 0, 1, false}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::string(EncodingName(encoding)));
            WriteFile(path_,
                      testing::MarkOf(encoding) + testing::UnitBytes(c.units, encoding) + c.tail);
            auto census = TakeLineBreakCensus(files, path_);
            ASSERT_TRUE(census) << census.error().Message();
            LineBreakCensus expected = c.census;
            expected.encoding = encoding;
            expected.missing_final_line_break = EndsInText(c.units);
            EXPECT_EQ(expected, census.value());
        }
    }
}

// A UTF-8 mark names the encoding and changes no count; a file without a mark is bytes.
TEST_F(LineBreakCensusTest, AUtf8MarkIsNamedAndCountedAsBytes) {
    files::FileAccess files(calls_, 4096);
    WriteFile(path_, "\xEF\xBB\xBF"
                     "a\r\nb\n");
    auto census = TakeLineBreakCensus(files, path_);
    ASSERT_TRUE(census) << census.error().Message();
    EXPECT_EQ((LineBreakCensus{1, 1, 0, false, TextEncoding::kUtf8WithMark}), census.value());
    WriteFile(path_, "\xFF\n");
    census = TakeLineBreakCensus(files, path_);
    ASSERT_TRUE(census) << census.error().Message();
    EXPECT_EQ((LineBreakCensus{0, 1, 0, false, TextEncoding::kBytes}), census.value());
}

// Given an encoding, a file without a mark is counted in its units and its encoding said to be
// the given one; a marked file is counted by its mark.
TEST_F(LineBreakCensusTest, UnmarkedTextIsCountedInTheUnitsOfTheGivenEncoding) {
    files::FileAccess files(calls_, 4096);
    for (const TextEncoding encoding : testing::kUnitEncodings) {
        const std::size_t width = UnitWidth(encoding);
        // These letters and a CR fill the first read.
        const std::u32string fill(4096 / width - 1, U'A');
        struct Case {
            const char* what;
            std::u32string units;
            std::string tail;
            LineBreakCensus census;
        };
        const Case cases[] = {
            {"LF", U"a\nb\n", "", {0, 2, 0, false}},
            {"CR LF", U"a\r\nb\r\n", "", {2, 0, 0, false}},
            {"lone CR", U"a\rb\r", "", {0, 0, 2, false}},
            {"a unit split at the end", U"a\r", std::string(width - 1, '\n'), {0, 0, 1, false}},
            {"CR LF split between two reads", fill + U"\r\nx", "", {1, 0, 0, false}},
            {"a U+0000 unit", U"a" + std::u32string(1, U'\0'), "", {0, 0, 0, true}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::string(EncodingName(encoding)));
            WriteFile(path_, testing::UnitBytes(c.units, encoding) + c.tail);
            auto census = TakeLineBreakCensus(files, path_, encoding);
            ASSERT_TRUE(census) << census.error().Message();
            LineBreakCensus expected = c.census;
            expected.encoding = encoding;
            expected.encoding_given = true;
            expected.missing_final_line_break = EndsInText(c.units);
            EXPECT_EQ(expected, census.value());
        }
    }
    // A mark of another encoding wins, and is no given encoding.
    WriteFile(path_, testing::MarkOf(TextEncoding::kUtf16Be) +
                         testing::UnitBytes(U"a\r\n", TextEncoding::kUtf16Be));
    auto census = TakeLineBreakCensus(files, path_, TextEncoding::kUtf32Le);
    ASSERT_TRUE(census) << census.error().Message();
    EXPECT_EQ((LineBreakCensus{1, 0, 0, false, TextEncoding::kUtf16Be, false}), census.value());
}

// Random units in spans of whole units, cut anywhere, against the model, for every encoding.
TEST_F(LineBreakCensusTest, MarkedTextMatchesTheModelHoweverTheSpansAreCut) {
    std::mt19937 random(43);
    static const char32_t kUnits[] = {U'\r', U'\n', U'\r', U'\n', U'a', 0x0D0A, 0x0A0D, 0x0000};
    for (const TextEncoding encoding : testing::kUnitEncodings) {
        const std::size_t width = UnitWidth(encoding);
        for (const std::size_t size : {0U, 1U, 7U, 8U, 9U, 17U, 40U, 4097U, 50'000U}) {
            for (const bool with_nul : {false, true}) {
                SCOPED_TRACE(std::to_string(size) + " units, " +
                             std::string(EncodingName(encoding)) + (with_nul ? ", NUL" : ""));
                std::u32string units(size, U'a');
                for (char32_t& u : units) {
                    u = kUnits[random() % (with_nul ? std::size(kUnits) : std::size(kUnits) - 1)];
                }
                const std::string text = testing::UnitBytes(units, encoding);
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
                LineBreakCounter counter(encoding);
                for (std::size_t at = 0; at < text.size();) {
                    const std::size_t n =
                        std::min<std::size_t>(text.size() - at, width * (1 + random() % 3000));
                    counter.Count({bytes + at, n});
                    at += n;
                }
                ASSERT_EQ(ModelOfUnits(units, encoding), counter.census());
            }
        }
    }
}

TEST_F(LineBreakCensusTest, AFileThatCannotBeReadSaysWhy) {
    WriteFile(path_, Letters(10'000));
    files::FileAccess files(calls_, 4096);
    struct Case {
        const char* what;
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {"missing", folder_ / "missing.txt",
         "cannot open '" + (folder_ / "missing.txt") + "': No such file or directory"},
        {"a folder", folder_.path().string(),
         "cannot open '" + folder_.path().string() + "': Is a directory"},
        {"a read failing half way", path_, "cannot read '" + path_ + "': Input/output error"},
    };
    calls_.AddFault({testing::Call::kPread, 2, EIO, "in.txt"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto census = TakeLineBreakCensus(files, c.path);
        ASSERT_FALSE(census);
        EXPECT_EQ(c.message, census.error().Message());
    }
    EXPECT_EQ(0, calls_.open_descriptors());
}

} // namespace
} // namespace tarvel::convert
