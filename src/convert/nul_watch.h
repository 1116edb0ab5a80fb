#pragma once
// Whether a NUL has been seen in the blocks a converter holds in memory anyway: a NUL byte, or in
// a text of 16-bit or 32-bit code units a U+0000 unit (zero bytes inside other units are text).
// One pass per block, and none at all once a NUL has been found. It reads no byte of the file
// itself.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarvel::convert {

// Whether one of the `units` units of width 2 or 4 at bytes is all zero bytes.
[[nodiscard]] bool HasZeroUnit(const std::uint8_t* bytes, std::size_t units, std::size_t width);

class NulWatch {
public:
    // width: bytes per unit, 1 for bytes.
    explicit NulWatch(std::size_t width = 1) : width_(width) {}

    // Looks at the whole units of bytes[0, n); a trailing part of a unit is no unit.
    void Look(const std::uint8_t* bytes, std::size_t n) {
        if (seen_ || n < width_) {
            return;
        }
        seen_ = width_ == 1 ? std::memchr(bytes, 0, n) != nullptr
                            : HasZeroUnit(bytes, n / width_, width_);
    }

    [[nodiscard]] bool seen() const { return seen_; }

private:
    std::size_t width_;
    bool seen_ = false;
};

} // namespace tarvel::convert
