// AVX2 over 16-bit and 32-bit units. Blocks of 64 bytes are classified and copied 32 bytes at a
// time. A block with nothing to change is copied whole, one of nothing but line breaks written as
// pairs, one with at most two changes rewritten by a few overlapping copies or blends, and a
// busier block goes through pshufb 8 bytes at a time. The last units of a span go through the
// scalar loop.

#include "convert/kernels/x86_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "convert/kernels/block_masks.h"
#include "convert/kernels/pshufb_unit_groups.h"
#include "convert/kernels/shuffle_tables.h"
#include "convert/kernels/sse2_to_lf.h"
#include "convert/kernels/unit_scalar_loops.h"

namespace tarvel::convert::detail {
namespace {

constexpr std::size_t kBlock = 64;
constexpr std::size_t kGroups = kBlock / 8;
template <std::size_t W> constexpr std::size_t kBlockUnits = kBlock / W;
template <std::size_t W> constexpr std::uint64_t kAllUnits = (std::uint64_t{1} << kBlockUnits<W>)-1;

struct Block {
    __m256i half[2];
};

__attribute__((always_inline, target("avx2"))) inline __m256i Load32(const std::uint8_t* in) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
}

__attribute__((always_inline, target("avx2"))) inline void Store32(std::uint8_t* out,
                                                                   __m256i bytes) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
}

__attribute__((always_inline, target("avx2"))) inline Block LoadBlock(const std::uint8_t* in) {
    return Block{{Load32(in), Load32(in + 32)}};
}

__attribute__((always_inline, target("avx2"))) inline void StoreBlock(const Block& block,
                                                                      std::uint8_t* out) {
    Store32(out, block.half[0]);
    Store32(out + 32, block.half[1]);
}

template <std::size_t W>
__attribute__((always_inline, target("avx2"))) inline __m256i Broadcast(std::uint32_t unit) {
    if constexpr (W == 2) {
        return _mm256_set1_epi16(static_cast<short>(static_cast<std::uint16_t>(unit)));
    } else {
        return _mm256_set1_epi32(static_cast<int>(unit));
    }
}

// One bit per unit of the block that equals the unit in each lane of wanted.
template <std::size_t W>
__attribute__((always_inline, target("avx2"))) inline std::uint64_t UnitMatches(const Block& block,
                                                                                __m256i wanted) {
    if constexpr (W == 2) {
        // Packing works within 128-bit lanes: units 0-7, 16-23, 8-15, 24-31, put back in order.
        const __m256i packed = _mm256_packs_epi16(_mm256_cmpeq_epi16(block.half[0], wanted),
                                                  _mm256_cmpeq_epi16(block.half[1], wanted));
        const __m256i ordered = _mm256_permute4x64_epi64(packed, 0xD8);
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(ordered));
    } else {
        const auto low = static_cast<std::uint32_t>(
            _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(block.half[0], wanted))));
        const auto high = static_cast<std::uint32_t>(
            _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(block.half[1], wanted))));
        return static_cast<std::uint64_t>(low | high << 8);
    }
}

template <std::size_t W>
__attribute__((always_inline, target("avx2"))) inline LineBreakBits
ClassifyUnits(const Block& block, LineBreakUnits breaks) {
    return LineBreakBits{UnitMatches<W>(block, Broadcast<W>(breaks.cr)),
                         UnitMatches<W>(block, Broadcast<W>(breaks.lf))};
}

// A block in which every unit is a lone line break gives a CR LF pair of units for each, whatever
// mix of CRs and LFs it holds. Writes 128 bytes.
template <std::size_t W>
__attribute__((always_inline, target("avx2"))) inline std::size_t
StoreAllUnitPairs(std::uint8_t* out, std::uint64_t crlf_pair) {
    const __m256i pairs = W == 2 ? _mm256_set1_epi32(static_cast<int>(crlf_pair))
                                 : _mm256_set1_epi64x(static_cast<long long>(crlf_pair));
    for (std::size_t i = 0; i < 2 * kBlock; i += 32) {
        Store32(out + i, pairs);
    }
    return 2 * kBlock;
}

// Expands a block with at most two widened units: the block is stored whole, then for each
// widened unit at byte p the rest of the input from p is stored again W bytes further on, and a
// CR unit and an LF unit over p. A missing second (or first) unit counts as p = 64 and only writes
// past the block's output, where the next block writes later. Reads 128 bytes of in; writes up to
// 128 + 2 * W bytes of out. Returns the bytes of output, 64 to 64 + 2 * W.
template <std::size_t W>
__attribute__((always_inline, target("avx2"))) inline std::size_t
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
__attribute__((always_inline, target("avx2"))) inline std::size_t
CompactFewUnits(const std::uint8_t* in, const Block& block, std::uint64_t dropped,
                std::uint8_t* out) {
    const std::uint64_t second = dropped & (dropped - 1);
    const std::size_t shift_one_from = W * LowestBitOr(dropped, kBlockUnits<W>);
    const std::size_t shift_two_from =
        W * (LowestBitOr(second, kBlockUnits<W>) - static_cast<std::size_t>(second != 0));
    const std::uint8_t* shift_one = LanesFrom(shift_one_from);
    const std::uint8_t* shift_two = LanesFrom(shift_two_from);
    for (std::size_t h = 0; h < 2; ++h) {
        const std::size_t o = 32 * h;
        const __m256i lanes =
            _mm256_blendv_epi8(block.half[h], Load32(in + o + W), Load32(shift_one + o));
        Store32(out + o, _mm256_blendv_epi8(lanes, Load32(in + o + 2 * W), Load32(shift_two + o)));
    }
    return kBlock - W * static_cast<std::size_t>(dropped != 0) -
           W * static_cast<std::size_t>(second != 0);
}

template <std::size_t W>
__attribute__((target("avx2"))) std::size_t
ExpandUnitsAvx2(const std::uint8_t* in, std::size_t units, LineBreakUnits breaks, bool prev_is_cr,
                bool next_is_lf, std::uint8_t* out) {
    constexpr std::size_t kUnits = kBlockUnits<W>;
    const std::size_t n = W * units;
    const std::uint64_t crlf_pair = CrLfUnitPair<W>(breaks);
    std::size_t j = 0;
    std::size_t k = 0;
    std::uint64_t prev = prev_is_cr ? 1 : 0;
    for (; j + kBlock <= n; j += kBlock) {
        const Block block = LoadBlock(in + j);
        const LineBreakBits bits = ClassifyUnits<W>(block, breaks);
        const bool lf_next =
            j + kBlock < n ? LoadUnit<W>(in + j + kBlock) == breaks.lf : next_is_lf;
        const std::uint64_t widened = WidenedBits(
            bits.cr, bits.lf, prev, static_cast<std::uint64_t>(lf_next) << (kUnits - 1));
        prev = bits.cr >> (kUnits - 1);
        if (widened == 0) {
            StoreBlock(block, out + k);
            k += kBlock;
        } else if (widened == kAllUnits<W>) {
            k += StoreAllUnitPairs<W>(out + k, crlf_pair);
        } else if (AtMostTwoBits(widened) && j + 2 * kBlock <= n) {
            // Output so far is at most 2 * j bytes, so the 128 + 2 * W bytes fit in 2 * n.
            k += ExpandFewUnits<W>(in + j, block, widened, crlf_pair, out + k);
        } else {
            // The stores of the last group end by 2 * j + 2 * kBlock <= 2 * n.
            k += ExpandUnitGroups<W>(in + j, kGroups, widened, crlf_pair, out + k);
        }
    }
    if (j < n) {
        k += W * ExpandUnitsScalar<W>(in + j, (n - j) / W, breaks, prev != 0, next_is_lf, out + k);
    }
    return k / W;
}

template <std::size_t W>
__attribute__((target("avx2"))) std::size_t
CompactUnitsAvx2(const std::uint8_t* in, std::size_t units, LineBreakUnits breaks,
                 std::uint8_t* out) {
    constexpr std::size_t kUnits = kBlockUnits<W>;
    const std::size_t n = W * units;
    std::size_t j = 0;
    std::size_t k = 0;
    for (; j + kBlock <= n; j += kBlock) {
        const Block block = LoadBlock(in + j);
        const LineBreakBits bits = ClassifyUnits<W>(block, breaks);
        const bool lf_next = j + kBlock < n && LoadUnit<W>(in + j + kBlock) == breaks.lf;
        const std::uint64_t dropped =
            DroppedBits(bits.cr, bits.lf, static_cast<std::uint64_t>(lf_next) << (kUnits - 1));
        if (dropped == 0) {
            StoreBlock(block, out + k);
            k += kBlock;
        } else if (AtMostTwoBits(dropped) && j + kBlock + 2 * W <= n) {
            k += CompactFewUnits<W>(in + j, block, dropped, out + k);
        } else {
            k += CompactUnitGroups<W>(in + j, kGroups, dropped, out + k);
        }
    }
    if (j < n) {
        k += W * CompactUnitsScalar<W>(in + j, (n - j) / W, breaks, out + k);
    }
    return k / W;
}

} // namespace

UnitKernels Avx2UnitKernels(std::size_t width) {
    // To LF: the SSE2 loop, which works on whole blocks in registers already.
    return width == 2 ? UnitKernels{ExpandUnitsAvx2<2>, CompactUnitsAvx2<2>, sse2::ToLfBlocks<2>}
                      : UnitKernels{ExpandUnitsAvx2<4>, CompactUnitsAvx2<4>, sse2::ToLfBlocks<4>};
}

} // namespace tarvel::convert::detail

#endif
