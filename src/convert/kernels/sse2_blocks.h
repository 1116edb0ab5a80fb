#pragma once
// 64-byte blocks held in four SSE2 registers, and the steps on them that the SSE2 and SSSE3
// kernels share: load, store, find the CRs and LFs, and rewrite a block that has at most two bytes
// to change with a few overlapping copies. x86-64 only. What to do with a block that has more to
// change is each kernel's own business.

#if defined(__x86_64__) || defined(__i386__)

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "convert/kernels/block_masks.h"
#include "convert/kernels/line_break_kernels.h"
#include "convert/kernels/shuffle_tables.h"

namespace tarvel::convert::detail::sse2 {

inline constexpr std::size_t kBlock = 64;
inline constexpr std::uint8_t kCrLfPair[2] = {kCr, kLf};

struct Block {
    __m128i part[4];
};

__attribute__((always_inline)) inline __m128i Load16(const std::uint8_t* in) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
}

__attribute__((always_inline)) inline void Store16(std::uint8_t* out, __m128i bytes) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
}

__attribute__((always_inline)) inline Block LoadBlock(const std::uint8_t* in) {
    return Block{{Load16(in), Load16(in + 16), Load16(in + 32), Load16(in + 48)}};
}

// A block in which every byte is a lone line break (a run of empty lines) gives 64 CR LF pairs,
// whatever mix of CRs and LFs it holds. Writes 128 bytes.
__attribute__((always_inline)) inline std::size_t StoreAllPairs(std::uint8_t* out) {
    const __m128i pairs = _mm_set1_epi16(static_cast<short>(kCr | kLf << 8));
    for (std::size_t i = 0; i < 2 * kBlock; i += 16) {
        Store16(out + i, pairs);
    }
    return 2 * kBlock;
}

__attribute__((always_inline)) inline void StoreBlock(const Block& block, std::uint8_t* out) {
    Store16(out, block.part[0]);
    Store16(out + 16, block.part[1]);
    Store16(out + 32, block.part[2]);
    Store16(out + 48, block.part[3]);
}

__attribute__((always_inline)) inline std::uint64_t Matches(__m128i bytes, __m128i wanted) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
}

__attribute__((always_inline)) inline LineBreakBits Classify(const Block& block) {
    const __m128i cr = _mm_set1_epi8(static_cast<char>(kCr));
    const __m128i lf = _mm_set1_epi8(static_cast<char>(kLf));
    return LineBreakBits{Matches(block.part[0], cr) | Matches(block.part[1], cr) << 16 |
                             Matches(block.part[2], cr) << 32 | Matches(block.part[3], cr) << 48,
                         Matches(block.part[0], lf) | Matches(block.part[1], lf) << 16 |
                             Matches(block.part[2], lf) << 32 | Matches(block.part[3], lf) << 48};
}

// Expands a block with at most two widened bytes: the block is stored whole, then for each
// widened byte at p the rest of the input from p is stored again one byte further on, and CR LF
// over p. A missing second (or first) byte counts as p = 64 and only writes past the block's
// output, where the next block writes later. Reads 128 bytes of in; writes up to 130 bytes of out.
// Returns the bytes of output, 64 to 66.
__attribute__((always_inline)) inline std::size_t
ExpandFew(const std::uint8_t* in, const Block& block, std::uint64_t widened, std::uint8_t* out) {
    const std::uint64_t second = widened & (widened - 1);
    const auto first_at = LowestBitOr64(widened);
    const auto second_at = LowestBitOr64(second);
    StoreBlock(block, out);
    StoreBlock(LoadBlock(in + first_at), out + first_at + 1);
    std::memcpy(out + first_at, kCrLfPair, 2);
    StoreBlock(LoadBlock(in + second_at), out + second_at + 2);
    std::memcpy(out + second_at + 1, kCrLfPair, 2);
    return kBlock + static_cast<std::size_t>(widened != 0) + static_cast<std::size_t>(second != 0);
}

// Bytes of from where mask is set, of to elsewhere.
__attribute__((always_inline)) inline __m128i Select(__m128i mask, __m128i from, __m128i to) {
    return _mm_or_si128(_mm_and_si128(mask, from), _mm_andnot_si128(mask, to));
}

// Compacts a block with at most two dropped CRs by blending it with itself shifted by one and by
// two bytes: output lane i takes input i before the first dropped CR, i + 1 up to the lane before
// the second, i + 2 after. Reads 66 bytes of in. Each 16-byte store ends at or before the input
// part it came from, which is already loaded, and the later loads start past it, so out == in
// works. Writes 64 bytes; returns how many count, 62 to 64.
__attribute__((always_inline)) inline std::size_t
CompactFew(const std::uint8_t* in, const Block& block, std::uint64_t dropped, std::uint8_t* out) {
    const std::uint64_t second = dropped & (dropped - 1);
    const auto shift_one_from = LowestBitOr64(dropped);
    const auto shift_two_from = LowestBitOr64(second) - static_cast<std::size_t>(second != 0);
    const std::uint8_t* shift_one = LanesFrom(shift_one_from);
    const std::uint8_t* shift_two = LanesFrom(shift_two_from);
#pragma GCC unroll 4
    for (std::size_t q = 0; q < 4; ++q) {
        const std::size_t o = 16 * q;
        const __m128i by_one = Load16(in + o + 1);
        const __m128i by_two = Load16(in + o + 2);
        const __m128i lanes = Select(Load16(shift_one + o), by_one, block.part[q]);
        Store16(out + o, Select(Load16(shift_two + o), by_two, lanes));
    }
    return kBlock - static_cast<std::size_t>(dropped != 0) - static_cast<std::size_t>(second != 0);
}

} // namespace tarvel::convert::detail::sse2

#endif
