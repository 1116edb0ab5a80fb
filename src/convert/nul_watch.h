#pragma once
// Whether a NUL byte has been seen in the blocks a converter holds in memory anyway: one memchr
// per block, and none at all once a NUL has been found. It reads no byte of the file itself.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarvel::convert {

class NulWatch {
public:
    void Look(const std::uint8_t* bytes, std::size_t n) {
        if (!seen_ && n > 0) {
            seen_ = std::memchr(bytes, 0, n) != nullptr;
        }
    }

    [[nodiscard]] bool seen() const { return seen_; }

private:
    bool seen_ = false;
};

} // namespace tarvel::convert
