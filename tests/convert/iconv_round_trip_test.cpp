// UTF-8 text made into UTF-16 and UTF-32 by the C library's iconv, converted, and made back into
// UTF-8 by iconv: the result must be the byte rules applied to the UTF-8 text, which holds CR and
// LF as bytes of their own. The text begins with U+FEFF, which iconv writes as the mark, and holds
// characters whose units carry the bytes 0D and 0A, and characters beyond 16 bits (surrogate
// pairs in UTF-16).

#include "converter_fixture.h"
#include "support/bytes_equal.h"
#include "support/reference_model.h"
#include "support/text_units.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <string>
#include <string_view>

namespace tarvel::convert {
namespace {

// One iconv conversion descriptor, closed at the end.
class Iconv {
public:
    Iconv(const char* to, const char* from) : descriptor_(iconv_open(to, from)) {}
    ~Iconv() {
        if (valid()) {
            iconv_close(descriptor_);
        }
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    [[nodiscard]] bool valid() const { return reinterpret_cast<std::intptr_t>(descriptor_) != -1; }

    // The whole text converted; an error says why iconv stopped.
    ::testing::AssertionResult Convert(std::string_view text, std::string* converted) {
        std::string in(text);
        converted->assign(4 * in.size() + 16, '\0');
        char* from = in.data();
        std::size_t from_left = in.size();
        char* to = converted->data();
        std::size_t to_left = converted->size();
        if (iconv(descriptor_, &from, &from_left, &to, &to_left) == static_cast<std::size_t>(-1)) {
            return ::testing::AssertionFailure()
                   << "iconv: " << std::strerror(errno) << " at byte " << in.size() - from_left;
        }
        converted->resize(converted->size() - to_left);
        return ::testing::AssertionSuccess();
    }

private:
    iconv_t descriptor_;
};

// Lines of every kind of break, and characters whose units hold 0D or 0A: U+010D and U+010A
// (0D 01, 0A 01 in UTF-16LE), U+0D0A and U+0A0D, U+0D00, U+0A0A, U+10D0A (0A 0D 01 00 in
// UTF-32LE; the surrogates D803 DD0A in UTF-16), an emoji, CJK, and U+FEFF inside a line.
std::string SampleText() {
    return "\uFEFF"
           "first line\n"
           "\u010D\u010A \u0D0A\u0A0D \u0D00\u0A0A\r\n"
           "\U00010D0A and \U0001F600, \u6F22\u5B57\r"
           "a lone CR above, a zero width no-break space here: \uFEFF\n"
           "\r\n\r\r\n\n\r"
           "\u0D0A\u0D0A\u0D0A\r\n"
           "last line, no break";
}

std::string Repeated(std::string_view text, std::size_t times) {
    std::string repeated;
    for (std::size_t i = 0; i < times; ++i) {
        repeated += text;
    }
    return repeated;
}

// For each encoding of units and each direction, a short text and one that spans many blocks,
// through small and default buffers.
TEST_F(ConverterTest, MarkedTextRoundTripsThroughIconvAsTheByteRulesOnUtf8) {
    const std::string sample = SampleText();
    const std::string texts[] = {sample, "\uFEFF" + Repeated(sample.substr(3), 20000)};
    for (const TextEncoding encoding : testing::kUnitEncodings) {
        const char* name = EncodingName(encoding).data();
        Iconv to_units(name, "UTF-8");
        Iconv to_utf8("UTF-8", name);
        ASSERT_TRUE(to_units.valid() && to_utf8.valid()) << name;
        for (const std::string& text : texts) {
            std::string units;
            ASSERT_TRUE(to_units.Convert(text, &units));
            ASSERT_EQ(testing::MarkOf(encoding), units.substr(0, UnitWidth(encoding)));
            for (const Direction direction : {Direction::kLfToCrLf, Direction::kCrLfToLf}) {
                const std::string expected = direction == Direction::kLfToCrLf
                                                 ? testing::ModelLfToCrLf(text)
                                                 : testing::ModelCrLfToLf(text);
                for (const std::size_t buffer :
                     {std::size_t{4099}, files::FileAccess::kDefaultBufferSize}) {
                    SCOPED_TRACE(std::string(name) + ", " + Name(direction) + ", " +
                                 std::to_string(text.size()) + " bytes of UTF-8, buffer " +
                                 std::to_string(buffer));
                    const std::string converted = ConvertBytes(direction, units, buffer);
                    std::string back;
                    ASSERT_TRUE(to_utf8.Convert(converted, &back));
                    EXPECT_TRUE(testing::BytesEqual(expected, back));
                }
            }
        }
    }
}

} // namespace
} // namespace tarvel::convert
