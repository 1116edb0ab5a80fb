#pragma once
// The steps of the SSE2 and SSSE3 "to LF" kernels on a 64-byte block held in registers, for units
// of W = 1, 2 or 4 bytes: every CR unit made LF, and a block with at most two units to drop
// compacted with copies of its own registers shifted by one and two units. Everything comes from
// the registers, so a store of the output may already cover the input's memory (out == in).
// x86-64 only.

#if defined(__x86_64__) || defined(__i386__)

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "convert/kernels/block_masks.h"
#include "convert/kernels/line_break_kernels.h"
#include "convert/kernels/scalar_loops.h"
#include "convert/kernels/shuffle_tables.h"
#include "convert/kernels/sse2_blocks.h"
#include "convert/kernels/sse2_unit_blocks.h"
#include "convert/kernels/unit_scalar_loops.h"

namespace tarvel::convert::detail::sse2 {

// 16 bytes of units that all equal `unit`.
template <std::size_t W>
__attribute__((always_inline)) inline __m128i BroadcastUnit(std::uint32_t unit) {
    if constexpr (W == 1) {
        return _mm_set1_epi8(static_cast<char>(unit));
    } else if constexpr (W == 2) {
        return _mm_set1_epi16(static_cast<short>(static_cast<std::uint16_t>(unit)));
    } else {
        return _mm_set1_epi32(static_cast<int>(unit));
    }
}

template <std::size_t W>
__attribute__((always_inline)) inline __m128i EqualUnits(__m128i units, __m128i wanted) {
    if constexpr (W == 1) {
        return _mm_cmpeq_epi8(units, wanted);
    } else if constexpr (W == 2) {
        return _mm_cmpeq_epi16(units, wanted);
    } else {
        return _mm_cmpeq_epi32(units, wanted);
    }
}

// The block with every unit equal to cr made the LF unit: flip holds CR ^ LF in every unit, the
// bits in which the two differ.
template <std::size_t W>
__attribute__((always_inline)) inline Block CrsToLf(const Block& block, __m128i cr, __m128i flip) {
    Block lfs{};
#pragma GCC unroll 4
    for (std::size_t q = 0; q < 4; ++q) {
        lfs.part[q] =
            _mm_xor_si128(block.part[q], _mm_and_si128(EqualUnits<W>(block.part[q], cr), flip));
    }
    return lfs;
}

// The lowest set bit of a block's mask of 64 / W units, or 64 / W when none is set.
template <std::size_t W>
__attribute__((always_inline)) inline std::size_t LowestUnit(std::uint64_t bits) {
    if constexpr (W == 1) {
        return LowestBitOr64(bits);
    } else {
        return LowestBitOr(bits, kBlock / W);
    }
}

// Drops the at most two units of a block whose bits are set in dropped: output unit i takes unit
// i before the first, i + 1 up to the unit before the second, i + 2 after; past the block come
// zeros. Writes 64 bytes; returns how many count, 64 less W for each dropped unit.
template <std::size_t W>
__attribute__((always_inline)) inline std::size_t
DropFewOfBlock(const Block& block, std::uint64_t dropped, std::uint8_t* out) {
    const std::uint64_t second = dropped & (dropped - 1);
    const std::size_t shift_one_from = W * LowestUnit<W>(dropped);
    const std::size_t shift_two_from =
        W * (LowestUnit<W>(second) - static_cast<std::size_t>(second != 0));
    const std::uint8_t* shift_one = LanesFrom(shift_one_from);
    const std::uint8_t* shift_two = LanesFrom(shift_two_from);
#pragma GCC unroll 4
    for (std::size_t q = 0; q < 4; ++q) {
        const __m128i part = block.part[q];
        const __m128i next = q < 3 ? block.part[q + 1] : _mm_setzero_si128();
        const __m128i by_one = _mm_or_si128(_mm_srli_si128(part, W), _mm_slli_si128(next, 16 - W));
        const __m128i by_two =
            _mm_or_si128(_mm_srli_si128(part, 2 * W), _mm_slli_si128(next, 16 - 2 * W));
        const __m128i lanes = Select(Load16(shift_one + 16 * q), by_one, part);
        Store16(out + 16 * q, Select(Load16(shift_two + 16 * q), by_two, lanes));
    }
    return kBlock - W * static_cast<std::size_t>(dropped != 0) -
           W * static_cast<std::size_t>(second != 0);
}

// Drops the units of a block whose bits are set in dropped, one unit at a time from a copy of
// the registers. Returns the bytes written.
template <std::size_t W>
inline std::size_t DropManyOfBlock(const Block& block, std::uint64_t dropped, std::uint8_t* out) {
    alignas(16) std::uint8_t units[kBlock];
    StoreBlock(block, units);
    std::size_t k = 0;
    for (std::size_t i = 0; i < kBlock / W; ++i) {
        std::memcpy(out + k, units + W * i, W);
        k += W * (1 - static_cast<std::size_t>((dropped >> i) & 1U));
    }
    return k;
}

// One bit per unit of the block that equals the unit in every lane of wanted.
template <std::size_t W>
__attribute__((always_inline)) inline std::uint64_t UnitMask(const Block& block, __m128i wanted) {
    if constexpr (W == 1) {
        return Matches(block.part[0], wanted) | Matches(block.part[1], wanted) << 16 |
               Matches(block.part[2], wanted) << 32 | Matches(block.part[3], wanted) << 48;
    } else {
        return UnitMatches<W>(block, wanted);
    }
}

// ToLfUnitsFn of SSE2 for W-byte units, the byte kernel's too (W = 1; units then counts bytes).
// A block without CR (and not opening with the LF of a pair) is copied; else its CRs are made
// LF and at most two dropped LFs are taken out by DropFewOfBlock, more one by one. Whether the
// unit before a block is CR is carried in a bit, never read back, so out == in works. The last
// units of a span go through the scalar loop.
template <std::size_t W>
inline std::size_t ToLfBlocks(const std::uint8_t* in, std::size_t units, LineBreakUnits breaks,
                              bool prev_is_cr, std::uint8_t* out) {
    constexpr std::size_t kUnits = kBlock / W;
    const std::size_t n = W * units;
    const __m128i cr = BroadcastUnit<W>(breaks.cr);
    const __m128i lf = BroadcastUnit<W>(breaks.lf);
    const __m128i flip = BroadcastUnit<W>(breaks.cr ^ breaks.lf);
    std::uint64_t prev = prev_is_cr ? 1 : 0;
    std::size_t j = 0;
    std::size_t k = 0;
    for (; j + kBlock <= n; j += kBlock) {
        const Block block = LoadBlock(in + j);
        const std::uint64_t crs = UnitMask<W>(block, cr);
        const std::uint64_t dropped = DroppedLfBits(crs, UnitMask<W>(block, lf), prev);
        prev = crs >> (kUnits - 1);
        if (crs == 0 && dropped == 0) {
            StoreBlock(block, out + k);
            k += kBlock;
            continue;
        }
        const Block lfs = CrsToLf<W>(block, cr, flip);
        if (dropped == 0) {
            StoreBlock(lfs, out + k);
            k += kBlock;
        } else if (AtMostTwoBits(dropped)) {
            k += DropFewOfBlock<W>(lfs, dropped, out + k);
        } else {
            k += DropManyOfBlock<W>(lfs, dropped, out + k);
        }
    }
    if (j < n) {
        if constexpr (W == 1) {
            k += ToLfScalar(in + j, n - j, prev != 0 ? kCr : std::uint8_t{0}, out + k);
        } else {
            k += W * ToLfUnitsScalar<W>(in + j, (n - j) / W, breaks, prev != 0, out + k);
        }
    }
    return k / W;
}

} // namespace tarvel::convert::detail::sse2

#endif
