#pragma once
// How the text a converter holds in its blocks ends, so that a missing last line break can be
// added (ConvertServices::add_final_line_break): whether its last unit is a line break (a CR or
// an LF, byte or unit), and the line break to add in the text's own units. Nothing is added to a
// text with nothing after its mark, nor to one that ends inside a unit, which would only be cut
// further apart. It reads no byte of the file itself.

#include "convert/text_encoding.h"
#include "convert/to_line_break.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tarvel::convert {

class FinalLineBreak {
public:
    FinalLineBreak() = default;
    // style: the line break the conversion writes. given: the encoding was given for a text
    // without a mark, so its first unit is text.
    FinalLineBreak(TextEncoding encoding, LineBreak style, bool given = false);

    // The next n bytes of the input, in order.
    void Look(const std::uint8_t* bytes, std::size_t n);

    // The bytes to add after the converted text: none when it ends in a line break, holds
    // nothing after its mark, or ends in a part of a unit.
    [[nodiscard]] std::span<const std::uint8_t> Missing() const;

private:
    std::size_t width_ = 1;
    std::size_t mark_ = 0;
    LineBreakUnits breaks_{kCr, kLf};
    std::array<std::uint8_t, 8> line_break_{};
    std::size_t line_break_size_ = 0;
    std::int64_t seen_ = 0;
    std::uint32_t last_ = 0;
};

} // namespace tarvel::convert
