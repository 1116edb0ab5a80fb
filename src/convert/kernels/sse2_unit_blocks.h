#pragma once
// The steps on 64-byte blocks of 16-bit or 32-bit units (W = 2 or 4 bytes each) that the SSE2 and
// SSSE3 unit kernels share: find the CR and LF units, write a block of nothing but line breaks,
// and rewrite a block that has at most two units to change with a few overlapping copies or
// blends. The blocks are those of sse2_blocks.h; masks have one bit per unit, 64 / W of them.
// x86-64 only.

#if defined(__x86_64__) || defined(__i386__)

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "convert/kernels/block_masks.h"
#include "convert/kernels/line_break_kernels.h"
#include "convert/kernels/shuffle_tables.h"
#include "convert/kernels/sse2_blocks.h"

namespace tarvel::convert::detail::sse2 {

template <std::size_t W> inline constexpr std::size_t kBlockUnits = kBlock / W;
template <std::size_t W>
inline constexpr std::uint64_t kAllUnits = (std::uint64_t{1} << kBlockUnits<W>)-1;

// 16 bytes of units that all equal `unit`.
template <std::size_t W>
__attribute__((always_inline)) inline __m128i Broadcast(std::uint32_t unit) {
    if constexpr (W == 2) {
        return _mm_set1_epi16(static_cast<short>(static_cast<std::uint16_t>(unit)));
    } else {
        return _mm_set1_epi32(static_cast<int>(unit));
    }
}

// One bit per unit of the block that equals the unit in each lane of wanted.
template <std::size_t W>
__attribute__((always_inline)) inline std::uint64_t UnitMatches(const Block& block,
                                                                __m128i wanted) {
    if constexpr (W == 2) {
        // Packing the 16-bit lanes of the comparison gives one byte per unit.
        const __m128i low = _mm_packs_epi16(_mm_cmpeq_epi16(block.part[0], wanted),
                                            _mm_cmpeq_epi16(block.part[1], wanted));
        const __m128i high = _mm_packs_epi16(_mm_cmpeq_epi16(block.part[2], wanted),
                                             _mm_cmpeq_epi16(block.part[3], wanted));
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(low))) |
               static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(high)))
                   << 16;
    } else {
        std::uint64_t bits = 0;
        for (std::size_t q = 0; q < 4; ++q) {
            const __m128 equal = _mm_castsi128_ps(_mm_cmpeq_epi32(block.part[q], wanted));
            bits |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_ps(equal)))
                    << (4 * q);
        }
        return bits;
    }
}

template <std::size_t W>
__attribute__((always_inline)) inline LineBreakBits ClassifyUnits(const Block& block,
                                                                  LineBreakUnits breaks) {
    return LineBreakBits{UnitMatches<W>(block, Broadcast<W>(breaks.cr)),
                         UnitMatches<W>(block, Broadcast<W>(breaks.lf))};
}

// A block in which every unit is a lone line break gives a CR LF pair of units for each, whatever
// mix of CRs and LFs it holds. Writes 128 bytes.
template <std::size_t W>
__attribute__((always_inline)) inline std::size_t StoreAllUnitPairs(std::uint8_t* out,
                                                                    std::uint64_t crlf_pair) {
    const __m128i pairs = W == 2 ? _mm_set1_epi32(static_cast<int>(crlf_pair))
                                 : _mm_set1_epi64x(static_cast<long long>(crlf_pair));
    for (std::size_t i = 0; i < 2 * kBlock; i += 16) {
        Store16(out + i, pairs);
    }
    return 2 * kBlock;
}

// Expands a block with at most two widened units: the block is stored whole, then for each
// widened unit at byte p the rest of the input from p is stored again W bytes further on, and a
// CR unit and an LF unit over p. A missing second (or first) unit counts as p = 64 and only writes
// past the block's output, where the next block writes later. Reads 128 bytes of in; writes up to
// 128 + 2 * W bytes of out. Returns the bytes of output, 64 to 64 + 2 * W.
template <std::size_t W>
__attribute__((always_inline)) inline std::size_t
ExpandFewUnits(const std::uint8_t* in, const Block& block, std::uint64_t widened,
               std::uint64_t crlf_pair, std::uint8_t* out) {
    const std::uint64_t second = widened & (widened - 1);
    const std::size_t first_at = W * LowestBitOr(widened, kBlockUnits<W>);
    const std::size_t second_at = W * LowestBitOr(second, kBlockUnits<W>);
    StoreBlock(block, out);
    StoreBlock(LoadBlock(in + first_at), out + first_at + W);
    std::memcpy(out + first_at, &crlf_pair, 2 * W);
    StoreBlock(LoadBlock(in + second_at), out + second_at + 2 * W);
    std::memcpy(out + second_at + W, &crlf_pair, 2 * W);
    return kBlock + W * static_cast<std::size_t>(widened != 0) +
           W * static_cast<std::size_t>(second != 0);
}

// Compacts a block with at most two dropped CR units by blending it with itself shifted by one
// and by two units: output unit i takes input unit i before the first dropped CR, i + 1 up to the
// unit before the second, i + 2 after. Reads 64 + 2 * W bytes of in; writes 64 bytes of out.
// Returns how many count, 64 less W for each dropped unit.
template <std::size_t W>
__attribute__((always_inline)) inline std::size_t
CompactFewUnits(const std::uint8_t* in, const Block& block, std::uint64_t dropped,
                std::uint8_t* out) {
    const std::uint64_t second = dropped & (dropped - 1);
    const std::size_t shift_one_from = W * LowestBitOr(dropped, kBlockUnits<W>);
    const std::size_t shift_two_from =
        W * (LowestBitOr(second, kBlockUnits<W>) - static_cast<std::size_t>(second != 0));
    const std::uint8_t* shift_one = LanesFrom(shift_one_from);
    const std::uint8_t* shift_two = LanesFrom(shift_two_from);
#pragma GCC unroll 4
    for (std::size_t q = 0; q < 4; ++q) {
        const std::size_t o = 16 * q;
        const __m128i lanes = Select(Load16(shift_one + o), Load16(in + o + W), block.part[q]);
        Store16(out + o, Select(Load16(shift_two + o), Load16(in + o + 2 * W), lanes));
    }
    return kBlock - W * static_cast<std::size_t>(dropped != 0) -
           W * static_cast<std::size_t>(second != 0);
}

} // namespace tarvel::convert::detail::sse2

#endif
