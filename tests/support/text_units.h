#pragma once
// Texts of 16-bit and 32-bit code units for the tests: a text held as units (one char32_t per
// unit, whatever the width), written out as the bytes of a UTF-16 or UTF-32 encoding, with or
// without its byte-order mark, and read back.

#include "convert/text_encoding.h"

#include <array>
#include <string>
#include <string_view>

namespace tarvel::testing {

// The encodings of 16-bit and 32-bit units.
inline constexpr std::array<convert::TextEncoding, 4> kUnitEncodings = {
    convert::TextEncoding::kUtf16Le, convert::TextEncoding::kUtf16Be,
    convert::TextEncoding::kUtf32Le, convert::TextEncoding::kUtf32Be};

// The byte-order mark of an encoding: FF FE for UTF-16LE, EF BB BF for UTF-8, nothing for bytes.
[[nodiscard]] std::string MarkOf(convert::TextEncoding encoding);

// The units in the width and byte order of a UTF-16 or UTF-32 encoding, without a mark. Units of
// UTF-16 must fit in 16 bits.
[[nodiscard]] std::string UnitBytes(std::u32string_view units, convert::TextEncoding encoding);

// The whole units of bytes in a UTF-16 or UTF-32 encoding; a trailing part of a unit is left out.
[[nodiscard]] std::u32string UnitsOf(std::string_view bytes, convert::TextEncoding encoding);

// Each character of a text as one unit.
[[nodiscard]] std::u32string Units(std::string_view text);

} // namespace tarvel::testing
