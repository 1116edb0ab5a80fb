#include "convert/final_line_break.h"

#include <cstring>

namespace tarvel::convert {

FinalLineBreak::FinalLineBreak(TextEncoding encoding, LineBreak style, bool given)
    : width_(UnitWidth(encoding)), mark_(MarkSize({.encoding = encoding, .given = given})) {
    if (width_ > 1) {
        breaks_ = BreakUnitsOf(encoding);
    }
    const auto put = [this](std::uint32_t unit) {
        // The units as ReadUnit reads them, so written back in this processor's order.
        if (width_ == 1) {
            line_break_[line_break_size_] = static_cast<std::uint8_t>(unit);
        } else if (width_ == 2) {
            const auto narrow = static_cast<std::uint16_t>(unit);
            std::memcpy(line_break_.data() + line_break_size_, &narrow, 2);
        } else {
            std::memcpy(line_break_.data() + line_break_size_, &unit, 4);
        }
        line_break_size_ += width_;
    };
    switch (style) {
    case LineBreak::kUnix:
        put(breaks_.lf);
        break;
    case LineBreak::kDos:
        put(breaks_.cr);
        put(breaks_.lf);
        break;
    }
}

void FinalLineBreak::Look(const std::uint8_t* bytes, std::size_t n) {
    seen_ += static_cast<std::int64_t>(n);
    // Every block but the last holds whole units, so a block that ends the units read so far
    // ends in a whole one.
    if (n >= width_ && seen_ % static_cast<std::int64_t>(width_) == 0) {
        last_ = width_ == 1 ? bytes[n - 1] : ReadUnit(bytes + n - width_, width_);
    }
}

std::span<const std::uint8_t> FinalLineBreak::Missing() const {
    const bool no_text = seen_ <= static_cast<std::int64_t>(mark_);
    const bool inside_a_unit = seen_ % static_cast<std::int64_t>(width_) != 0;
    if (no_text || inside_a_unit || last_ == breaks_.cr || last_ == breaks_.lf) {
        return {};
    }
    return {line_break_.data(), line_break_size_};
}

} // namespace tarvel::convert
