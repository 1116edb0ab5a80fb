#pragma once
// RtlMoveMemory from a byte buffer of the caller's own into a 32-bit integer, as code that reads
// a POINT or RECT field by field copies it. The bytes are taken in little-endian order, as they
// lie in such a structure. It involves no GlobalMemory; copies between blocks of that space are
// GlobalMemory::RtlMoveMemory.

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tarvel::platform {

// Copies the first length bytes of source over the lowest length bytes of destination, which
// keeps its other bytes, as a copy into the integer's memory would on a little-endian machine.
// length must be at most 4 and at most source.size().
inline void RtlMoveMemory(std::int32_t& destination, std::span<const std::uint8_t> source,
                          std::size_t length) {
    assert(length <= 4 && length <= source.size() && "copy outside the integer or the source");
    auto value = static_cast<std::uint32_t>(destination);
    for (std::size_t i = 0; i < length; ++i) {
        const auto shift = static_cast<unsigned>(8 * i);
        value = (value & ~(0xFFu << shift)) | static_cast<std::uint32_t>(source[i]) << shift;
    }
    destination = static_cast<std::int32_t>(value);
}

} // namespace tarvel::platform
