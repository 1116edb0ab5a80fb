// The converters of fix (every line break to LF, every line break to CR LF), and a missing last
// line break added by every converter: a table of texts holding every mix of CR LF, lone LF, lone
// CR and none, in bytes and in the units of UTF-16 and UTF-32, each behind a filler that moves it
// across every block end of the smallest buffers, into a copy and in place, against the model.
// Then the model on megabytes of random text with every kernel, and the binary rules.

#include "convert/to_line_break.h"
#include "converter_fixture.h"
#include "support/bytes_equal.h"
#include "support/reference_model.h"
#include "support/text_units.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

namespace tarvel::convert {
namespace {

using namespace std::string_literals;
using testing::BytesEqual;
using testing::ReadFile;
using testing::WriteFile;

enum class Conversion { kUnix2Dos, kDos2Unix, kFixToLf, kFixToCrLf };

constexpr std::array<Conversion, 4> kConversions = {Conversion::kUnix2Dos, Conversion::kDos2Unix,
                                                    Conversion::kFixToLf, Conversion::kFixToCrLf};

const char* Name(Conversion conversion) {
    switch (conversion) {
    case Conversion::kUnix2Dos:
        return "unix2dos";
    case Conversion::kDos2Unix:
        return "dos2unix";
    case Conversion::kFixToLf:
        return "fix to LF";
    case Conversion::kFixToCrLf:
        return "fix to CR LF";
    }
    return "";
}

// The line break a conversion writes, which a missing last one is added as.
std::u32string StyleOf(Conversion conversion) {
    switch (conversion) {
    case Conversion::kUnix2Dos:
    case Conversion::kFixToCrLf:
        return U"\r\n";
    case Conversion::kDos2Unix:
    case Conversion::kFixToLf:
        return U"\n";
    }
    return U"";
}

// A text as units: bytes are units of one byte. tail: the bytes of a part of a unit at the end.
struct Text {
    TextEncoding encoding;
    std::u32string units; // after the mark
    std::string tail;
};

std::string FileBytes(const Text& text) {
    if (UnitWidth(text.encoding) == 1) {
        std::string bytes = testing::MarkOf(text.encoding);
        for (const char32_t unit : text.units) {
            bytes += static_cast<char>(unit);
        }
        return bytes + text.tail;
    }
    return testing::MarkOf(text.encoding) + testing::UnitBytes(text.units, text.encoding) +
           text.tail;
}

// The model: the rules on the units, and a missing last line break added to a text that has
// units after its mark, ends in none of CR and LF and in no part of a unit, and holds no NUL.
std::string Model(Conversion conversion, const Text& text, bool add_final_line_break) {
    Text out = text;
    switch (conversion) {
    case Conversion::kUnix2Dos:
    case Conversion::kFixToCrLf:
        out.units = testing::ModelLfToCrLf(text.units);
        break;
    case Conversion::kDos2Unix:
        out.units = testing::ModelCrLfToLf(text.units);
        break;
    case Conversion::kFixToLf:
        out.units = testing::ModelToLf(text.units);
        break;
    }
    const bool has_nul = text.units.find(U'\0') != std::u32string::npos;
    if (add_final_line_break && !text.units.empty() && text.tail.empty() && !has_nul &&
        text.units.back() != U'\r' && text.units.back() != U'\n') {
        out.units += StyleOf(conversion);
    }
    return FileBytes(out);
}

struct Case {
    const char* name;
    std::u32string units;
    std::u32string to_lf;   // what fix to LF gives
    std::u32string to_crlf; // what fix to CR LF gives
};

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"empty", U"", U"", U""},
        {"no line break", U"abc", U"abc", U"abc"},
        {"CR LF only", U"a\r\nb\r\n", U"a\nb\n", U"a\r\nb\r\n"},
        {"lone LF only", U"a\nb\n", U"a\nb\n", U"a\r\nb\r\n"},
        {"lone CR only", U"a\rb\r", U"a\nb\n", U"a\r\nb\r\n"},
        {"CR LF and lone LF", U"a\r\nb\nc", U"a\nb\nc", U"a\r\nb\r\nc"},
        {"CR LF and lone CR", U"a\r\nb\rc", U"a\nb\nc", U"a\r\nb\r\nc"},
        {"lone LF and lone CR", U"a\nb\rc", U"a\nb\nc", U"a\r\nb\r\nc"},
        {"all three", U"a\r\nb\nc\rd\r\n", U"a\nb\nc\nd\n", U"a\r\nb\r\nc\r\nd\r\n"},
        {"LF CR is two line breaks", U"a\n\rb", U"a\n\nb", U"a\r\n\r\nb"},
        {"CR CR LF is two", U"a\r\r\nb", U"a\n\nb", U"a\r\n\r\nb"},
        {"ends in a lone CR", U"abc\r", U"abc\n", U"abc\r\n"},
        {"nothing but line breaks", U"\r\n\n\r\r\n\r", U"\n\n\n\n\n", U"\r\n\r\n\r\n\r\n\r\n"},
        {"a NUL: looks binary", U"a\0\r\nb\rc"s, U"a\0\nb\nc"s, U"a\0\r\nb\r\nc"s},
    };
    return cases;
}

// The encodings a text is tried in: bytes, and the four of units.
constexpr std::array<TextEncoding, 5> kEncodings = {TextEncoding::kBytes, TextEncoding::kUtf16Le,
                                                    TextEncoding::kUtf16Be, TextEncoding::kUtf32Le,
                                                    TextEncoding::kUtf32Be};

class ToLineBreakTest : public ConverterTest {
protected:
    ConvertServices Services(files::FileAccess& files, bool add_final_line_break,
                             Kernels kernels = BestKernels()) {
        ConvertServices services{.files = files, .desktop = desktop_, .kernels = kernels};
        services.add_final_line_break = add_final_line_break;
        services.sync = false;
        return services;
    }

    static files::Result<Outcome> Run(Conversion conversion, const std::string& in,
                                      const std::string& out, ConvertServices& services) {
        switch (conversion) {
        case Conversion::kUnix2Dos:
            return ConvertLfToCrLf(in, out, services);
        case Conversion::kDos2Unix:
            return ConvertCrLfToLf(in, out, services);
        case Conversion::kFixToLf:
            return ConvertToLineBreak(LineBreak::kUnix, in, out, services);
        case Conversion::kFixToCrLf:
            return ConvertToLineBreak(LineBreak::kDos, in, out, services);
        }
        return files::Error{"convert", in, "no conversion"};
    }

    static files::Result<Outcome> RunInPlace(Conversion conversion, const std::string& path,
                                             ConvertServices& services) {
        switch (conversion) {
        case Conversion::kUnix2Dos:
            return ConvertLfToCrLfInPlace(path, services);
        case Conversion::kDos2Unix:
            return ConvertCrLfToLfInPlace(path, services);
        case Conversion::kFixToLf:
            return ConvertToLineBreakInPlace(LineBreak::kUnix, path, services);
        case Conversion::kFixToCrLf:
            return ConvertToLineBreakInPlace(LineBreak::kDos, path, services);
        }
        return files::Error{"convert", path, "no conversion"};
    }

    // The text into a copy and in place; binary-looking text is converted in place as asked.
    void ExpectModel(Conversion conversion, const Text& text, bool add_final_line_break,
                     std::size_t buffer) {
        const std::string input = FileBytes(text);
        const std::string expected = Model(conversion, text, add_final_line_break);
        files::FileAccess files(calls_, buffer);
        ConvertServices services = Services(files, add_final_line_break);
        WriteFile(in_, input);
        auto copied = Run(conversion, in_, out_, services);
        ASSERT_TRUE(copied) << copied.error().Message();
        EXPECT_TRUE(BytesEqual(expected, ReadFile(out_))) << "a copy";
        services.convert_binary_in_place = true;
        auto replaced = RunInPlace(conversion, in_, services);
        ASSERT_TRUE(replaced) << replaced.error().Message();
        EXPECT_TRUE(BytesEqual(expected, ReadFile(in_))) << "in place";
        EXPECT_EQ(expected == input, replaced.value().unchanged) << "in place";
    }
};

// The table pins the model down, then every conversion of every case meets it in every encoding,
// at every place in the smallest buffers' blocks, with and without a missing line break added.
TEST_F(ToLineBreakTest, EveryMixOfLineBreaksMeetsTheModelAtEveryBlockEnd) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.to_lf, testing::ModelToLf(c.units));
        ASSERT_EQ(c.to_crlf, testing::ModelLfToCrLf(c.units));
    }
    for (const Conversion conversion : kConversions) {
        for (const TextEncoding encoding : kEncodings) {
            for (const Case& c : Cases()) {
                for (const std::size_t buffer : {files::FileAccess::kSmallestBufferSize,
                                                 files::FileAccess::kDefaultBufferSize}) {
                    // In 8-byte buffers a block holds at most 8 / width - 1 units: as many
                    // fillers put each unit of the case at a block end.
                    const std::size_t fillers = buffer < 64 ? 8 / UnitWidth(encoding) - 1 : 0;
                    for (std::size_t fill = 0; fill <= fillers; ++fill) {
                        for (const bool add : {false, true}) {
                            // The rules of unix2dos and dos2unix are tested on their own; here
                            // they add a last line break.
                            if (!add && (conversion == Conversion::kUnix2Dos ||
                                         conversion == Conversion::kDos2Unix)) {
                                continue;
                            }
                            SCOPED_TRACE(std::string(Name(conversion)) + ", " +
                                         std::string(EncodingName(encoding)) + ", " + c.name +
                                         ", buffer " + std::to_string(buffer) + ", filler " +
                                         std::to_string(fill) + (add ? ", --add-eol" : ""));
                            const Text text{encoding, std::u32string(fill, U'x') + c.units, ""};
                            ASSERT_NO_FATAL_FAILURE(ExpectModel(conversion, text, add, buffer));
                        }
                    }
                }
            }
        }
    }
}

// Texts at the edges of the added line break: the mark alone, a part of a unit at the end, a
// UTF-8 mark. Written out, so that they pin the model down too.
TEST_F(ToLineBreakTest, AMissingLastLineBreakIsAddedInTheTextsOwnUnits) {
    struct Row {
        const char* what;
        Conversion conversion;
        std::string in;
        std::string out;
    };
    const std::string a16 = testing::UnitBytes(U"a", TextEncoding::kUtf16Le);
    const std::string mark16 = testing::MarkOf(TextEncoding::kUtf16Le);
    const std::string mark32be = testing::MarkOf(TextEncoding::kUtf32Be);
    const std::string mark8 = testing::MarkOf(TextEncoding::kUtf8WithMark);
    const Row rows[] = {
        {"unix2dos adds CR LF", Conversion::kUnix2Dos, "a\nb", "a\r\nb\r\n"},
        {"dos2unix adds LF", Conversion::kDos2Unix, "a\r\nb", "a\nb\n"},
        {"fix to LF adds LF", Conversion::kFixToLf, "a\rb", "a\nb\n"},
        {"fix to CR LF adds CR LF", Conversion::kFixToCrLf, "a\nb", "a\r\nb\r\n"},
        {"a lone CR at the end is a line break", Conversion::kDos2Unix, "a\r", "a\r"},
        {"an empty file stays empty", Conversion::kUnix2Dos, "", ""},
        {"a NUL: looks binary, nothing added", Conversion::kFixToLf, std::string("a\0b", 3),
         std::string("a\0b", 3)},
        {"UTF-16LE gets its own units", Conversion::kFixToCrLf, mark16 + a16,
         mark16 + testing::UnitBytes(U"a\r\n", TextEncoding::kUtf16Le)},
        {"UTF-32BE gets its own units", Conversion::kFixToLf,
         mark32be + testing::UnitBytes(U"a", TextEncoding::kUtf32Be),
         mark32be + testing::UnitBytes(U"a\n", TextEncoding::kUtf32Be)},
        {"the UTF-16 mark alone is an empty text", Conversion::kUnix2Dos, mark16, mark16},
        {"the UTF-8 mark alone is an empty text", Conversion::kFixToLf, mark8, mark8},
        {"after a UTF-8 mark, bytes", Conversion::kFixToCrLf, mark8 + "a", mark8 + "a\r\n"},
        {"a text cut inside a unit is not cut further apart", Conversion::kDos2Unix,
         mark16 + a16 + "b", mark16 + a16 + "b"},
    };
    for (const Row& row : rows) {
        for (const Destination destination : {Destination::kCopy, Destination::kInPlace}) {
            SCOPED_TRACE(std::string(row.what) +
                         (destination == Destination::kCopy ? ", a copy" : ", in place"));
            WriteFile(in_, row.in);
            files::FileAccess files(calls_);
            ConvertServices services = Services(files, true);
            const bool in_place = destination == Destination::kInPlace;
            auto result = in_place ? RunInPlace(row.conversion, in_, services)
                                   : Run(row.conversion, in_, out_, services);
            ASSERT_TRUE(result) << result.error().Message();
            EXPECT_TRUE(BytesEqual(row.out, ReadFile(in_place ? in_ : out_)));
            if (in_place) {
                // A file whose only change is the added line break is changed; one that looks
                // binary is left as it was.
                EXPECT_EQ(row.out == row.in,
                          result.value().unchanged || result.value().left_as_binary);
            }
        }
    }
}

// Random text rich in every line break, large enough for many of the largest blocks, in bytes
// and in UTF-16 units, with small, odd and default buffers and every kernel.
TEST_F(ToLineBreakTest, MatchTheModelOnMegabytesWhateverTheBuffersAndKernels) {
    std::mt19937 random(4321);
    static const char32_t kAlphabet[] = {U'\r', U'\n', U'\r', U'\n', U'a', U'b', U' ', U'\u0D0A'};
    std::u32string units(3 * 1024 * 1024 + 17, U'a');
    for (char32_t& unit : units) {
        unit = kAlphabet[random() % std::size(kAlphabet)];
    }
    std::u32string bytes_units = units;
    std::replace(bytes_units.begin(), bytes_units.end(), U'\u0D0A', U'c');
    const Text texts[] = {{TextEncoding::kBytes, bytes_units, ""},
                          {TextEncoding::kUtf16Le, units.substr(0, units.size() / 2), ""}};
    for (const Text& text : texts) {
        WriteFile(in_, FileBytes(text));
        for (const Conversion conversion : {Conversion::kFixToLf, Conversion::kFixToCrLf}) {
            const std::string expected = Model(conversion, text, true);
            for (const std::size_t buffer :
                 {std::size_t{4099}, std::size_t{65536}, files::FileAccess::kDefaultBufferSize}) {
                for (const Kernels& kernels : KernelsToSweep()) {
                    SCOPED_TRACE(std::string(Name(conversion)) + ", " +
                                 std::string(EncodingName(text.encoding)) + ", buffer " +
                                 std::to_string(buffer) + ", " + std::string(kernels.name));
                    files::FileAccess files(calls_, buffer);
                    ConvertServices services = Services(files, true, kernels);
                    auto result = Run(conversion, in_, out_, services);
                    ASSERT_TRUE(result) << result.error().Message();
                    ASSERT_TRUE(BytesEqual(expected, ReadFile(out_)));
                }
            }
        }
    }
}

// A file that looks binary: in place it is left as it was unless asked; a copy is converted, or
// copied byte for byte where the caller keeps binary files whole.
TEST_F(ToLineBreakTest, ABinaryLookingFileFollowsTheRulesOfTheOtherConverters) {
    const std::string input = std::string("a\r\nb\rc\0", 7) + std::string(5000, 'x') + "\r";
    for (const LineBreak target : {LineBreak::kUnix, LineBreak::kDos}) {
        SCOPED_TRACE(target == LineBreak::kUnix ? "to LF" : "to CR LF");
        const std::string converted =
            target == LineBreak::kUnix ? testing::ModelToLf(input) : testing::ModelLfToCrLf(input);
        files::FileAccess files(calls_, 4099);
        ConvertServices services = Services(files, true);

        WriteFile(in_, input);
        auto left = ConvertToLineBreakInPlace(target, in_, services);
        ASSERT_TRUE(left) << left.error().Message();
        EXPECT_TRUE(left.value().left_as_binary);
        EXPECT_TRUE(BytesEqual(input, ReadFile(in_)));

        auto copied = ConvertToLineBreak(target, in_, out_, services);
        ASSERT_TRUE(copied) << copied.error().Message();
        EXPECT_TRUE(copied.value().looks_binary);
        EXPECT_TRUE(BytesEqual(converted, ReadFile(out_)));

        services.copy_binary_unchanged = true;
        auto kept = ConvertToLineBreak(target, in_, out_, services);
        ASSERT_TRUE(kept) << kept.error().Message();
        EXPECT_TRUE(kept.value().copied_unchanged);
        EXPECT_TRUE(BytesEqual(input, ReadFile(out_)));

        services.convert_binary_in_place = true;
        auto forced = ConvertToLineBreakInPlace(target, in_, services);
        ASSERT_TRUE(forced) << forced.error().Message();
        EXPECT_TRUE(forced.value().looks_binary);
        EXPECT_TRUE(BytesEqual(converted, ReadFile(in_)));
    }
}

// In place, a lone CR made LF keeps the file's length, and is a change all the same; an LF file
// is left untouched by fix to LF, a CR LF file by fix to CR LF.
TEST_F(ToLineBreakTest, InPlaceAChangeThatKeepsTheLengthIsStillAChange) {
    struct Row {
        const char* what;
        LineBreak target;
        std::string in;
        bool unchanged;
    };
    const Row rows[] = {
        {"lone CRs to LF", LineBreak::kUnix, "a\rb\rc\r", false},
        {"LFs to LF", LineBreak::kUnix, "a\nb\nc\n", true},
        {"CR LF to CR LF", LineBreak::kDos, "a\r\nb\r\n", true},
        {"a lone CR far into the file", LineBreak::kUnix,
         std::string(3 * 1024 * 1024, 'a') + "\r" + std::string(1000, 'b'), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        WriteFile(in_, row.in);
        files::FileAccess files(calls_);
        ConvertServices services = Services(files, false);
        auto result = ConvertToLineBreakInPlace(row.target, in_, services);
        ASSERT_TRUE(result) << result.error().Message();
        EXPECT_EQ(row.unchanged, result.value().unchanged);
        const std::string expected = row.target == LineBreak::kUnix
                                         ? testing::ModelToLf(row.in)
                                         : testing::ModelLfToCrLf(row.in);
        EXPECT_TRUE(BytesEqual(expected, ReadFile(in_)));
    }
}

} // namespace
} // namespace tarvel::convert
