#pragma once
// The unit-at-a-time loops of the unit kernels, for units of W = 2 or 4 bytes: used whole by the
// portable implementation and for the last units of a span by the SIMD ones. They follow the rules
// of line_break_kernels.h exactly and make no attempt at speed beyond a simple loop.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "convert/kernels/line_break_kernels.h"

namespace tarvel::convert::detail {

template <std::size_t W> using UnitType = std::conditional_t<W == 2, std::uint16_t, std::uint32_t>;

template <std::size_t W> inline std::uint32_t LoadUnit(const std::uint8_t* at) {
    UnitType<W> unit;
    std::memcpy(&unit, at, W);
    return unit;
}

template <std::size_t W> inline void StoreUnit(std::uint8_t* at, std::uint32_t unit) {
    const auto narrow = static_cast<UnitType<W>>(unit);
    std::memcpy(at, &narrow, W);
}

// The 2 * W bytes of a CR unit followed by an LF unit, as one value read in this processor's byte
// order, for the SIMD kernels to store as they are.
template <std::size_t W> inline std::uint64_t CrLfUnitPair(LineBreakUnits breaks) {
    std::uint8_t bytes[8] = {};
    StoreUnit<W>(bytes, breaks.cr);
    StoreUnit<W>(bytes + W, breaks.lf);
    std::uint64_t pair = 0;
    std::memcpy(&pair, bytes, sizeof pair);
    return pair;
}

template <std::size_t W>
std::size_t ExpandUnitsScalar(const std::uint8_t* in, std::size_t units, LineBreakUnits breaks,
                              bool prev_is_cr, bool next_is_lf, std::uint8_t* out) {
    std::size_t k = 0;
    for (std::size_t j = 0; j < units; ++j) {
        const std::uint32_t u = LoadUnit<W>(in + W * j);
        if (u == breaks.lf) {
            if (!prev_is_cr) {
                StoreUnit<W>(out + W * k++, breaks.cr);
            }
            StoreUnit<W>(out + W * k++, breaks.lf);
        } else if (u == breaks.cr) {
            const bool lf_follows =
                j + 1 < units ? LoadUnit<W>(in + W * (j + 1)) == breaks.lf : next_is_lf;
            StoreUnit<W>(out + W * k++, breaks.cr);
            if (!lf_follows) {
                StoreUnit<W>(out + W * k++, breaks.lf);
            }
        } else {
            StoreUnit<W>(out + W * k++, u);
        }
        prev_is_cr = u == breaks.cr;
    }
    return k;
}

template <std::size_t W>
std::size_t CompactUnitsScalar(const std::uint8_t* in, std::size_t units, LineBreakUnits breaks,
                               std::uint8_t* out) {
    std::size_t k = 0;
    for (std::size_t j = 0; j < units; ++j) {
        const std::uint32_t u = LoadUnit<W>(in + W * j);
        if (u == breaks.cr && j + 1 < units && LoadUnit<W>(in + W * (j + 1)) == breaks.lf) {
            continue;
        }
        StoreUnit<W>(out + W * k++, u);
    }
    return k;
}

// Reads unit j before it writes unit k, k <= j, so out == in works.
template <std::size_t W>
std::size_t ToLfUnitsScalar(const std::uint8_t* in, std::size_t units, LineBreakUnits breaks,
                            bool prev_is_cr, std::uint8_t* out) {
    std::size_t k = 0;
    for (std::size_t j = 0; j < units; ++j) {
        const std::uint32_t u = LoadUnit<W>(in + W * j);
        if (!(u == breaks.lf && prev_is_cr)) {
            StoreUnit<W>(out + W * k++, u == breaks.cr ? breaks.lf : u);
        }
        prev_is_cr = u == breaks.cr;
    }
    return k;
}

} // namespace tarvel::convert::detail
