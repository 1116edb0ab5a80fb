// AVX2. Blocks of 64 bytes are classified and copied 32 bytes at a time. A block with nothing to
// change is copied whole, one with at most two changes by a few overlapping copies or blends, and
// a busier block goes through pshufb 8 bytes at a time. Expand takes the last bytes of a span, and
// compact a span shorter than 64 bytes, through pshufb on a zero-padded copy.

#include "convert/kernels/x86_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "convert/kernels/block_masks.h"
#include "convert/kernels/pshufb_groups.h"
#include "convert/kernels/scalar_loops.h"
#include "convert/kernels/shuffle_tables.h"

namespace tarvel::convert::detail {
namespace {

constexpr std::size_t kBlock = 64;
constexpr std::uint8_t kCrLfPair[2] = {kCr, kLf};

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

__attribute__((always_inline, target("avx2"))) inline std::uint64_t Matches(__m256i bytes,
                                                                            __m256i wanted) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, wanted)));
}

__attribute__((always_inline, target("avx2"))) inline LineBreakBits Classify(const Block& block) {
    const __m256i cr = _mm256_set1_epi8(static_cast<char>(kCr));
    const __m256i lf = _mm256_set1_epi8(static_cast<char>(kLf));
    return LineBreakBits{Matches(block.half[0], cr) | Matches(block.half[1], cr) << 32,
                         Matches(block.half[0], lf) | Matches(block.half[1], lf) << 32};
}

// A block in which every byte is a lone line break (a run of empty lines) gives 64 CR LF pairs,
// whatever mix of CRs and LFs it holds. Writes 128 bytes.
__attribute__((always_inline, target("avx2"))) inline std::size_t StoreAllPairs(std::uint8_t* out) {
    const __m256i pairs = _mm256_set1_epi16(static_cast<short>(kCr | kLf << 8));
    for (std::size_t i = 0; i < 2 * kBlock; i += 32) {
        Store32(out + i, pairs);
    }
    return 2 * kBlock;
}

// Expands a block with at most two widened bytes: the block is stored whole, then for each
// widened byte at p the rest of the input from p is stored again one byte further on, and CR LF
// over p. A missing second (or first) byte counts as p = 64 and only writes past the block's
// output, where the next block writes later. Reads 128 bytes of in; writes up to 130 bytes of out.
// Returns the bytes of output, 64 to 66.
__attribute__((always_inline, target("avx2"))) inline std::size_t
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

// Compacts a block with at most two dropped CRs by blending it with itself shifted by one and by
// two bytes: output lane i takes input i before the first dropped CR, i + 1 up to the lane before
// the second, i + 2 after. Reads 66 bytes of in. Each 32-byte store ends at or before the input
// half it came from, which is already loaded, and the later loads start past it, so out == in
// works. Writes 64 bytes; returns how many count, 62 to 64.
__attribute__((always_inline, target("avx2"))) inline std::size_t
CompactFew(const std::uint8_t* in, const Block& block, std::uint64_t dropped, std::uint8_t* out) {
    const std::uint64_t second = dropped & (dropped - 1);
    const auto shift_one_from = LowestBitOr64(dropped);
    const auto shift_two_from = LowestBitOr64(second) - static_cast<std::size_t>(second != 0);
    const std::uint8_t* shift_one = LanesFrom(shift_one_from);
    const std::uint8_t* shift_two = LanesFrom(shift_two_from);
    for (std::size_t h = 0; h < 2; ++h) {
        const std::size_t o = 32 * h;
        const __m256i lanes =
            _mm256_blendv_epi8(block.half[h], Load32(in + o + 1), Load32(shift_one + o));
        Store32(out + o, _mm256_blendv_epi8(lanes, Load32(in + o + 2), Load32(shift_two + o)));
    }
    return kBlock - static_cast<std::size_t>(dropped != 0) - static_cast<std::size_t>(second != 0);
}

// The last count (1..63) bytes of a span, copied into a zero-padded block so that nothing is read
// past the span; zero bytes are neither CR nor LF, so they leave the masks alone. The output is
// built in a scratch buffer because the groups store past the end of their output.
__attribute__((target("avx2"))) std::size_t ExpandTail(const std::uint8_t* in, std::size_t count,
                                                       std::uint64_t prev_is_cr, int next,
                                                       std::uint8_t* out) {
    alignas(32) std::uint8_t padded[kBlock] = {};
    std::memcpy(padded, in, count);
    const LineBreakBits bits = Classify(LoadBlock(padded));
    const std::uint64_t next_is_lf = static_cast<std::uint64_t>(next == kLf) << (count - 1);
    const std::uint64_t widened = WidenedBits(bits.cr, bits.lf, prev_is_cr, next_is_lf);
    const std::size_t groups = (count + kGroup - 1) / kGroup;
    alignas(32) std::uint8_t wide[2 * kBlock];
    const std::size_t padding = groups * kGroup - count; // comes out last, one byte each
    const std::size_t written = ExpandGroups(padded, groups, widened, wide) - padding;
    std::memcpy(out, wide, written);
    return written;
}

__attribute__((target("avx2"))) std::size_t CompactTail(const std::uint8_t* in, std::size_t count,
                                                        std::uint8_t* out) {
    alignas(32) std::uint8_t padded[kBlock] = {};
    std::memcpy(padded, in, count);
    const LineBreakBits bits = Classify(LoadBlock(padded));
    const std::uint64_t dropped = DroppedBits(bits.cr, bits.lf, 0);
    const std::size_t groups = (count + kGroup - 1) / kGroup;
    alignas(32) std::uint8_t narrow[kBlock];
    const std::size_t padding = groups * kGroup - count;
    const std::size_t written = CompactGroups(padded, groups, dropped, narrow) - padding;
    std::memcpy(out, narrow, written);
    return written;
}

__attribute__((target("avx2"))) std::size_t
ExpandAvx2(const std::uint8_t* in, std::size_t n, std::uint8_t prev, int next, std::uint8_t* out) {
    std::size_t j = 0;
    std::size_t k = 0;
    std::uint64_t prev_is_cr = prev == kCr ? 1 : 0;
    for (; j + kBlock <= n; j += kBlock) {
        const Block block = LoadBlock(in + j);
        const LineBreakBits bits = Classify(block);
        const bool next_is_lf = j + kBlock < n ? in[j + kBlock] == kLf : next == kLf;
        const std::uint64_t widened =
            WidenedBits(bits.cr, bits.lf, prev_is_cr, static_cast<std::uint64_t>(next_is_lf) << 63);
        prev_is_cr = bits.cr >> 63;
        if (widened == 0) {
            StoreBlock(block, out + k);
            k += kBlock;
        } else if (widened == ~std::uint64_t{0}) {
            k += StoreAllPairs(out + k);
        } else if (AtMostTwoBits(widened) && j + 2 * kBlock <= n) {
            // Output so far is at most 2 * j bytes, so the 130 bytes fit in 2 * n.
            k += ExpandFew(in + j, block, widened, out + k);
        } else {
            // The stores of the last group end by 2 * j + 2 * kBlock <= 2 * n.
            k += ExpandGroups(in + j, kBlock / kGroup, widened, out + k);
        }
    }
    if (j < n) {
        k += ExpandTail(in + j, n - j, prev_is_cr, next, out + k);
    }
    return k;
}

// CompactFew for a block held in registers that ends the span: the shifted copies come from the
// registers, with zeros past the end.
__attribute__((always_inline, target("avx2"))) inline std::size_t
CompactFewOfBlock(const Block& block, std::uint64_t dropped, std::uint8_t* out) {
    const std::uint64_t second = dropped & (dropped - 1);
    const auto shift_one_from = LowestBitOr64(dropped);
    const auto shift_two_from = LowestBitOr64(second) - static_cast<std::size_t>(second != 0);
    const std::uint8_t* shift_one = LanesFrom(shift_one_from);
    const std::uint8_t* shift_two = LanesFrom(shift_two_from);
    const __m256i zero = _mm256_setzero_si256();
    for (std::size_t h = 0; h < 2; ++h) {
        const __m256i half = block.half[h];
        // The 32 bytes that start 16 bytes into this half; alignr works within 16-byte lanes.
        const __m256i straddle =
            _mm256_permute2x128_si256(half, h == 0 ? block.half[1] : zero, 0x21);
        const __m256i lanes = _mm256_blendv_epi8(half, _mm256_alignr_epi8(straddle, half, 1),
                                                 Load32(shift_one + 32 * h));
        Store32(out + 32 * h, _mm256_blendv_epi8(lanes, _mm256_alignr_epi8(straddle, half, 2),
                                                 Load32(shift_two + 32 * h)));
    }
    return kBlock - static_cast<std::size_t>(dropped != 0) - static_cast<std::size_t>(second != 0);
}

// Spans of 64 bytes or more end with the block of their last 64 bytes, which overlaps bytes the
// loop has done: the output steps back over what those bytes gave and the block writes it again,
// the same bytes, so nothing is stored past the output's end. That block is loaded before any
// store, because with out == in the stores of the loop may cover its first bytes. Output never
// gets ahead of input and every store covers only bytes already loaded, so out == in works.
__attribute__((target("avx2"))) std::size_t CompactAvx2(const std::uint8_t* in, std::size_t n,
                                                        std::uint8_t* out) {
    if (n < kBlock) {
        return n == 0 ? 0 : CompactTail(in, n, out);
    }
    const Block last = LoadBlock(in + n - kBlock);
    std::size_t j = 0;
    std::size_t k = 0;
    for (; j + kBlock < n; j += kBlock) {
        const Block block = LoadBlock(in + j);
        const LineBreakBits bits = Classify(block);
        const bool next_is_lf = in[j + kBlock] == kLf;
        const std::uint64_t dropped =
            DroppedBits(bits.cr, bits.lf, static_cast<std::uint64_t>(next_is_lf) << 63);
        if (dropped == 0) {
            StoreBlock(block, out + k);
            k += kBlock;
        } else if (AtMostTwoBits(dropped) && j + kBlock + 2 <= n) {
            k += CompactFew(in + j, block, dropped, out + k);
        } else {
            k += CompactGroups(in + j, kBlock / kGroup, dropped, out + k);
        }
    }
    const LineBreakBits bits = Classify(last);
    const std::uint64_t dropped = DroppedBits(bits.cr, bits.lf, 0);
    const std::size_t done = j + kBlock - n; // 0..63
    k -= done - static_cast<std::size_t>(CountBits(dropped & ((std::uint64_t{1} << done) - 1)));
    if (dropped == 0) {
        StoreBlock(last, out + k);
        return k + kBlock;
    }
    if (AtMostTwoBits(dropped)) {
        return k + CompactFewOfBlock(last, dropped, out + k);
    }
    const __m128i parts[4] = {
        _mm256_castsi256_si128(last.half[0]), _mm256_extracti128_si256(last.half[0], 1),
        _mm256_castsi256_si128(last.half[1]), _mm256_extracti128_si256(last.half[1], 1)};
    return k + CompactGroupsOfParts(parts, dropped, out + k);
}

// The 64 bytes of a block as four 16-byte parts, for the pshufb groups.
__attribute__((always_inline, target("avx2"))) inline std::size_t
CompactGroupsOfBlock(const Block& block, std::uint64_t dropped, std::uint8_t* out) {
    const __m128i parts[4] = {
        _mm256_castsi256_si128(block.half[0]), _mm256_extracti128_si256(block.half[0], 1),
        _mm256_castsi256_si128(block.half[1]), _mm256_extracti128_si256(block.half[1], 1)};
    return CompactGroupsOfParts(parts, dropped, out);
}

// To LF: each block's CRs are made LF in the registers, and the LFs after CRs are taken out of
// the registers as compact takes out CRs. Whether the byte before a block is CR is carried in a
// bit, never read back, so out == in works. The last bytes go through the scalar loop.
__attribute__((target("avx2"))) std::size_t ToLfAvx2(const std::uint8_t* in, std::size_t n,
                                                     std::uint8_t prev, std::uint8_t* out) {
    const __m256i cr = _mm256_set1_epi8(static_cast<char>(kCr));
    const __m256i flip = _mm256_set1_epi8(static_cast<char>(kCr ^ kLf));
    std::uint64_t prev_is_cr = prev == kCr ? 1 : 0;
    std::size_t j = 0;
    std::size_t k = 0;
    for (; j + kBlock <= n; j += kBlock) {
        const Block block = LoadBlock(in + j);
        const LineBreakBits bits = Classify(block);
        const std::uint64_t dropped = DroppedLfBits(bits.cr, bits.lf, prev_is_cr);
        prev_is_cr = bits.cr >> 63;
        if (bits.cr == 0 && dropped == 0) {
            StoreBlock(block, out + k);
            k += kBlock;
            continue;
        }
        const Block lfs{
            {_mm256_xor_si256(block.half[0],
                              _mm256_and_si256(_mm256_cmpeq_epi8(block.half[0], cr), flip)),
             _mm256_xor_si256(block.half[1],
                              _mm256_and_si256(_mm256_cmpeq_epi8(block.half[1], cr), flip))}};
        if (dropped == 0) {
            StoreBlock(lfs, out + k);
            k += kBlock;
        } else if (AtMostTwoBits(dropped)) {
            k += CompactFewOfBlock(lfs, dropped, out + k);
        } else {
            k += CompactGroupsOfBlock(lfs, dropped, out + k);
        }
    }
    if (j < n) {
        k += ToLfScalar(in + j, n - j, prev_is_cr != 0 ? kCr : std::uint8_t{0}, out + k);
    }
    return k;
}

} // namespace

Kernels Avx2Kernels() {
    return Kernels{"avx2",   ExpandAvx2,         CompactAvx2,
                   ToLfAvx2, Avx2UnitKernels(2), Avx2UnitKernels(4)};
}

} // namespace tarvel::convert::detail

#endif
