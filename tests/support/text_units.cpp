/*
 * Converts between units held as char32_t and their bytes, one unit at a time, by shifts, so the
 * machine's own byte order plays no part. UnitBytes and UnitsOf use the same shift rule and undo
 * each other for units that fit the width. Both need an encoding whose units are wider than one
 * byte.
 */
#include "support/text_units.h"

#include <cassert>

namespace tarvel::testing {
namespace {

bool BigEndian(convert::TextEncoding encoding) {
    return encoding == convert::TextEncoding::kUtf16Be ||
           encoding == convert::TextEncoding::kUtf32Be;
}

} // namespace

std::string MarkOf(convert::TextEncoding encoding) {
    switch (encoding) {
    case convert::TextEncoding::kBytes:
        return "";
    case convert::TextEncoding::kUtf8WithMark:
        return "\xEF\xBB\xBF";
    case convert::TextEncoding::kUtf16Le:
    case convert::TextEncoding::kUtf16Be:
    case convert::TextEncoding::kUtf32Le:
    case convert::TextEncoding::kUtf32Be:
        // The mark is U+FEFF written as an ordinary unit, so UTF-32LE gives FF FE 00 00.
        return UnitBytes(U"\uFEFF", encoding);
    }
    return "";
}

std::string UnitBytes(std::u32string_view units, convert::TextEncoding encoding) {
    const std::size_t width = convert::UnitWidth(encoding);
    assert(width > 1 && "an encoding of units");
    std::string bytes;
    bytes.reserve(units.size() * width);
    for (const char32_t unit : units) {
        assert((width == 4 || unit <= 0xFFFF) && "a UTF-16 unit has 16 bits");
        for (std::size_t i = 0; i < width; ++i) {
            // The shift picks which byte of the unit comes i-th. With width 2, big-endian shifts
            // by 8 then 0, so 0xFEFF gives FE FF; little-endian shifts by 0 then 8 and gives FF
            // FE.
            const std::size_t shift = 8 * (BigEndian(encoding) ? width - 1 - i : i);
            bytes += static_cast<char>((static_cast<std::uint32_t>(unit) >> shift) & 0xFF);
        }
    }
    return bytes;
}

std::u32string UnitsOf(std::string_view bytes, convert::TextEncoding encoding) {
    const std::size_t width = convert::UnitWidth(encoding);
    assert(width > 1 && "an encoding of units");
    std::u32string units;
    // Five bytes at width 2 give two units; the fifth byte fails the bound and is ignored.
    for (std::size_t at = 0; at + width <= bytes.size(); at += width) {
        std::uint32_t unit = 0;
        for (std::size_t i = 0; i < width; ++i) {
            const std::size_t shift = 8 * (BigEndian(encoding) ? width - 1 - i : i);
            // Without the unsigned char step, a byte from 0x80 up could sign-extend and set all
            // the higher bits.
            unit |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << shift;
        }
        units += static_cast<char32_t>(unit);
    }
    return units;
}

std::u32string Units(std::string_view text) {
    std::u32string units;
    for (const char c : text) {
        // Each byte becomes a unit, so a two-byte UTF-8 letter gives two.
        units += static_cast<char32_t>(static_cast<unsigned char>(c));
    }
    return units;
}

} // namespace tarvel::testing
