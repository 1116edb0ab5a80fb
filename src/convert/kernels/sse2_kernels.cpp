// SSE2, the x86-64 baseline. Blocks of 64 bytes are classified 16 bytes at a time. A block with
// nothing to change is copied whole, one with at most two changes by a few overlapping copies,
// and the 16-byte parts of a busier block byte by byte, driven by the block's masks. To LF works
// on the block in registers (sse2_to_lf.h).

#include "convert/kernels/x86_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "convert/kernels/block_masks.h"
#include "convert/kernels/scalar_loops.h"
#include "convert/kernels/sse2_blocks.h"
#include "convert/kernels/sse2_to_lf.h"

namespace tarvel::convert::detail {
namespace {

using sse2::Block;
using sse2::kBlock;

constexpr std::size_t kPart = 16;

// Writes count bytes of in, each one whose bit is set in widened as CR LF. Every byte also writes
// an LF after itself, which the next byte overwrites when it was not needed.
std::size_t WidenByMask(const std::uint8_t* in, std::size_t count, std::uint64_t widened,
                        std::uint8_t* out) {
    std::size_t k = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t wide = (widened >> i) & 1U;
        out[k] = wide != 0 ? kCr : in[i];
        out[k + 1] = kLf;
        k += 1 + static_cast<std::size_t>(wide);
    }
    return k;
}

// Writes count bytes of in but those whose bit is set in dropped; out == in works.
std::size_t DropByMask(const std::uint8_t* in, std::size_t count, std::uint64_t dropped,
                       std::uint8_t* out) {
    std::size_t k = 0;
    for (std::size_t i = 0; i < count; ++i) {
        out[k] = in[i];
        k += 1 - static_cast<std::size_t>((dropped >> i) & 1U);
    }
    return k;
}

std::size_t ExpandSse2(const std::uint8_t* in, std::size_t n, std::uint8_t prev, int next,
                       std::uint8_t* out) {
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
            for (std::size_t q = 0; q < 4; ++q) {
                const std::uint64_t part_widened = (widened >> (kPart * q)) & 0xFFFFU;
                if (part_widened == 0) {
                    sse2::Store16(out + k, block.part[q]);
                    k += kPart;
                } else {
                    k += WidenByMask(in + j + kPart * q, kPart, part_widened, out + k);
                }
            }
        }
    }
    if (j < n) {
        k += ExpandScalar(in + j, n - j, j > 0 ? in[j - 1] : prev, next, out + k);
    }
    return k;
}

// A block is loaded whole before any of its output is stored, and output never gets ahead of
// input, so out == in works.
std::size_t CompactSse2(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
    std::size_t j = 0;
    std::size_t k = 0;
    for (; j + kBlock <= n; j += kBlock) {
        const Block block = sse2::LoadBlock(in + j);
        const LineBreakBits bits = sse2::Classify(block);
        const bool next_is_lf = j + kBlock < n && in[j + kBlock] == kLf;
        const std::uint64_t dropped =
            DroppedBits(bits.cr, bits.lf, static_cast<std::uint64_t>(next_is_lf) << 63);
        if (dropped == 0) {
            sse2::StoreBlock(block, out + k);
            k += kBlock;
        } else if (AtMostTwoBits(dropped) && j + kBlock + 2 <= n) {
            k += sse2::CompactFew(in + j, block, dropped, out + k);
        } else {
            for (std::size_t q = 0; q < 4; ++q) {
                const std::uint64_t part_dropped = (dropped >> (kPart * q)) & 0xFFFFU;
                if (part_dropped == 0) {
                    sse2::Store16(out + k, block.part[q]);
                    k += kPart;
                } else {
                    k += DropByMask(in + j + kPart * q, kPart, part_dropped, out + k);
                }
            }
        }
    }
    if (j < n) {
        k += CompactScalar(in + j, n - j, out + k);
    }
    return k;
}

std::size_t ToLfSse2(const std::uint8_t* in, std::size_t n, std::uint8_t prev, std::uint8_t* out) {
    return sse2::ToLfBlocks<1>(in, n, LineBreakUnits{kCr, kLf}, prev == kCr, out);
}

} // namespace

Kernels Sse2Kernels() {
    return Kernels{"sse2",   ExpandSse2,         CompactSse2,
                   ToLfSse2, Sse2UnitKernels(2), Sse2UnitKernels(4)};
}

} // namespace tarvel::convert::detail

#endif
