// SSSE3. Blocks of 64 bytes are classified 16 bytes at a time. A block with nothing to change is
// copied whole, one with at most two changes by a few overlapping copies or blends, and a busier
// block goes through pshufb 8 bytes at a time. Expand takes the last bytes of a span, and compact
// a span shorter than 64 bytes, through pshufb on a zero-padded copy.

#include "convert/kernels/x86_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <tmmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "convert/kernels/block_masks.h"
#include "convert/kernels/pshufb_groups.h"
#include "convert/kernels/scalar_loops.h"
#include "convert/kernels/shuffle_tables.h"
#include "convert/kernels/sse2_blocks.h"
#include "convert/kernels/sse2_to_lf.h"

namespace tarvel::convert::detail {
namespace {

using sse2::Block;
using sse2::kBlock;

// The last count (1..63) bytes of a span, copied into a zero-padded block so that nothing is read
// past the span; zero bytes are neither CR nor LF, so they leave the masks alone. The output is
// built in a scratch buffer because the groups store past the end of their output.
__attribute__((target("ssse3"))) std::size_t ExpandTail(const std::uint8_t* in, std::size_t count,
                                                        std::uint64_t prev_is_cr, int next,
                                                        std::uint8_t* out) {
    alignas(16) std::uint8_t padded[kBlock] = {};
    std::memcpy(padded, in, count);
    const LineBreakBits bits = sse2::Classify(sse2::LoadBlock(padded));
    const std::uint64_t next_is_lf = static_cast<std::uint64_t>(next == kLf) << (count - 1);
    const std::uint64_t widened = WidenedBits(bits.cr, bits.lf, prev_is_cr, next_is_lf);
    const std::size_t groups = (count + kGroup - 1) / kGroup;
    alignas(16) std::uint8_t wide[2 * kBlock];
    const std::size_t padding = groups * kGroup - count; // comes out last, one byte each
    const std::size_t written = ExpandGroups(padded, groups, widened, wide) - padding;
    std::memcpy(out, wide, written);
    return written;
}

__attribute__((target("ssse3"))) std::size_t CompactTail(const std::uint8_t* in, std::size_t count,
                                                         std::uint8_t* out) {
    alignas(16) std::uint8_t padded[kBlock] = {};
    std::memcpy(padded, in, count);
    const LineBreakBits bits = sse2::Classify(sse2::LoadBlock(padded));
    const std::uint64_t dropped = DroppedBits(bits.cr, bits.lf, 0);
    const std::size_t groups = (count + kGroup - 1) / kGroup;
    alignas(16) std::uint8_t narrow[kBlock];
    const std::size_t padding = groups * kGroup - count;
    const std::size_t written = CompactGroups(padded, groups, dropped, narrow) - padding;
    std::memcpy(out, narrow, written);
    return written;
}

__attribute__((target("ssse3"))) std::size_t
ExpandSsse3(const std::uint8_t* in, std::size_t n, std::uint8_t prev, int next, std::uint8_t* out) {
    std::size_t j = 0;
    std::size_t k = 0;
    std::uint64_t prev_is_cr = prev == kCr ? 1 : 0;
    for (; j + kBlock <= n; j += kBlock) {
        const Block block = sse2::LoadBlock(in + j);
        const LineBreakBits bits = sse2::Classify(block);
        const bool next_is_lf = j + kBlock < n ? in[j + kBlock] == kLf : next == kLf;
        const std::uint64_t widened =
            WidenedBits(bits.cr, bits.lf, prev_is_cr, static_cast<std::uint64_t>(next_is_lf) << 63);
        prev_is_cr = bits.cr >> 63;
        if (widened == 0) {
            sse2::StoreBlock(block, out + k);
            k += kBlock;
        } else if (widened == ~std::uint64_t{0}) {
            k += sse2::StoreAllPairs(out + k);
        } else if (AtMostTwoBits(widened) && j + 2 * kBlock <= n) {
            // Output so far is at most 2 * j bytes, so the 130 bytes fit in 2 * n.
            k += sse2::ExpandFew(in + j, block, widened, out + k);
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
__attribute__((always_inline, target("ssse3"))) inline std::size_t
CompactFewOfBlock(const Block& block, std::uint64_t dropped, std::uint8_t* out) {
    const std::uint64_t second = dropped & (dropped - 1);
    const auto shift_one_from = LowestBitOr64(dropped);
    const auto shift_two_from = LowestBitOr64(second) - static_cast<std::size_t>(second != 0);
    const std::uint8_t* shift_one = LanesFrom(shift_one_from);
    const std::uint8_t* shift_two = LanesFrom(shift_two_from);
#pragma GCC unroll 4
    for (std::size_t q = 0; q < 4; ++q) {
        const __m128i part = block.part[q];
        const __m128i next = q < 3 ? block.part[q + 1] : _mm_setzero_si128();
        const __m128i lanes =
            sse2::Select(sse2::Load16(shift_one + 16 * q), _mm_alignr_epi8(next, part, 1), part);
        sse2::Store16(out + 16 * q, sse2::Select(sse2::Load16(shift_two + 16 * q),
                                                 _mm_alignr_epi8(next, part, 2), lanes));
    }
    return kBlock - static_cast<std::size_t>(dropped != 0) - static_cast<std::size_t>(second != 0);
}

// Spans of 64 bytes or more end with the block of their last 64 bytes, which overlaps bytes the
// loop has done: the output steps back over what those bytes gave and the block writes it again,
// the same bytes, so nothing is stored past the output's end. That block is loaded before any
// store, because with out == in the stores of the loop may cover its first bytes. Output never
// gets ahead of input and every store covers only bytes already loaded, so out == in works.
__attribute__((target("ssse3"))) std::size_t CompactSsse3(const std::uint8_t* in, std::size_t n,
                                                          std::uint8_t* out) {
    if (n < kBlock) {
        return n == 0 ? 0 : CompactTail(in, n, out);
    }
    const Block last = sse2::LoadBlock(in + n - kBlock);
    std::size_t j = 0;
    std::size_t k = 0;
    for (; j + kBlock < n; j += kBlock) {
        const Block block = sse2::LoadBlock(in + j);
        const LineBreakBits bits = sse2::Classify(block);
        const bool next_is_lf = in[j + kBlock] == kLf;
        const std::uint64_t dropped =
            DroppedBits(bits.cr, bits.lf, static_cast<std::uint64_t>(next_is_lf) << 63);
        if (dropped == 0) {
            sse2::StoreBlock(block, out + k);
            k += kBlock;
        } else if (AtMostTwoBits(dropped) && j + kBlock + 2 <= n) {
            k += sse2::CompactFew(in + j, block, dropped, out + k);
        } else {
            k += CompactGroups(in + j, kBlock / kGroup, dropped, out + k);
        }
    }
    const LineBreakBits bits = sse2::Classify(last);
    const std::uint64_t dropped = DroppedBits(bits.cr, bits.lf, 0);
    const std::size_t done = j + kBlock - n; // 0..63
    k -= done - static_cast<std::size_t>(CountBits(dropped & ((std::uint64_t{1} << done) - 1)));
    if (dropped == 0) {
        sse2::StoreBlock(last, out + k);
        return k + kBlock;
    }
    if (AtMostTwoBits(dropped)) {
        return k + CompactFewOfBlock(last, dropped, out + k);
    }
    return k + CompactGroupsOfParts(last.part, dropped, out + k);
}

// To LF: the SSE2 loop of sse2_to_lf.h, but a busier block goes through pshufb 8 bytes at a time
// from the registers.
__attribute__((target("ssse3"))) std::size_t ToLfSsse3(const std::uint8_t* in, std::size_t n,
                                                       std::uint8_t prev, std::uint8_t* out) {
    const __m128i cr = _mm_set1_epi8(static_cast<char>(kCr));
    const __m128i flip = _mm_set1_epi8(static_cast<char>(kCr ^ kLf));
    std::uint64_t prev_is_cr = prev == kCr ? 1 : 0;
    std::size_t j = 0;
    std::size_t k = 0;
    for (; j + kBlock <= n; j += kBlock) {
        const Block block = sse2::LoadBlock(in + j);
        const LineBreakBits bits = sse2::Classify(block);
        const std::uint64_t dropped = DroppedLfBits(bits.cr, bits.lf, prev_is_cr);
        prev_is_cr = bits.cr >> 63;
        if (bits.cr == 0 && dropped == 0) {
            sse2::StoreBlock(block, out + k);
            k += kBlock;
            continue;
        }
        const Block lfs = sse2::CrsToLf<1>(block, cr, flip);
        if (dropped == 0) {
            sse2::StoreBlock(lfs, out + k);
            k += kBlock;
        } else if (AtMostTwoBits(dropped)) {
            k += CompactFewOfBlock(lfs, dropped, out + k);
        } else {
            k += CompactGroupsOfParts(lfs.part, dropped, out + k);
        }
    }
    if (j < n) {
        k += ToLfScalar(in + j, n - j, prev_is_cr != 0 ? kCr : std::uint8_t{0}, out + k);
    }
    return k;
}

} // namespace

Kernels Ssse3Kernels() {
    return Kernels{"ssse3",   ExpandSsse3,         CompactSsse3,
                   ToLfSsse3, Ssse3UnitKernels(2), Ssse3UnitKernels(4)};
}

} // namespace tarvel::convert::detail

#endif
