// SSSE3 over 16-bit and 32-bit units: the SSE2 unit kernels, but for a busier block, which goes
// through pshufb 8 bytes at a time. The last units of a span go through the scalar loop.

#include "convert/kernels/x86_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <cstddef>
#include <cstdint>

#include "convert/kernels/block_masks.h"
#include "convert/kernels/pshufb_unit_groups.h"
#include "convert/kernels/sse2_blocks.h"
#include "convert/kernels/sse2_to_lf.h"
#include "convert/kernels/sse2_unit_blocks.h"
#include "convert/kernels/unit_scalar_loops.h"

namespace tarvel::convert::detail {
namespace {

using sse2::Block;
using sse2::kBlock;

constexpr std::size_t kGroups = kBlock / 8;

template <std::size_t W>
__attribute__((target("ssse3"))) std::size_t
ExpandUnitsSsse3(const std::uint8_t* in, std::size_t units, LineBreakUnits breaks, bool prev_is_cr,
                 bool next_is_lf, std::uint8_t* out) {
    constexpr std::size_t kUnits = sse2::kBlockUnits<W>;
    const std::size_t n = W * units;
    const std::uint64_t crlf_pair = CrLfUnitPair<W>(breaks);
    std::size_t j = 0;
    std::size_t k = 0;
    std::uint64_t prev = prev_is_cr ? 1 : 0;
    for (; j + kBlock <= n; j += kBlock) {
        const Block block = sse2::LoadBlock(in + j);
        const LineBreakBits bits = sse2::ClassifyUnits<W>(block, breaks);
        const bool lf_next =
            j + kBlock < n ? LoadUnit<W>(in + j + kBlock) == breaks.lf : next_is_lf;
        const std::uint64_t widened = WidenedBits(
            bits.cr, bits.lf, prev, static_cast<std::uint64_t>(lf_next) << (kUnits - 1));
        prev = bits.cr >> (kUnits - 1);
        if (widened == 0) {
            sse2::StoreBlock(block, out + k);
            k += kBlock;
        } else if (widened == sse2::kAllUnits<W>) {
            k += sse2::StoreAllUnitPairs<W>(out + k, crlf_pair);
        } else if (AtMostTwoBits(widened) && j + 2 * kBlock <= n) {
            // Output so far is at most 2 * j bytes, so the 128 + 2 * W bytes fit in 2 * n.
            k += sse2::ExpandFewUnits<W>(in + j, block, widened, crlf_pair, out + k);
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
__attribute__((target("ssse3"))) std::size_t
CompactUnitsSsse3(const std::uint8_t* in, std::size_t units, LineBreakUnits breaks,
                  std::uint8_t* out) {
    constexpr std::size_t kUnits = sse2::kBlockUnits<W>;
    const std::size_t n = W * units;
    std::size_t j = 0;
    std::size_t k = 0;
    for (; j + kBlock <= n; j += kBlock) {
        const Block block = sse2::LoadBlock(in + j);
        const LineBreakBits bits = sse2::ClassifyUnits<W>(block, breaks);
        const bool lf_next = j + kBlock < n && LoadUnit<W>(in + j + kBlock) == breaks.lf;
        const std::uint64_t dropped =
            DroppedBits(bits.cr, bits.lf, static_cast<std::uint64_t>(lf_next) << (kUnits - 1));
        if (dropped == 0) {
            sse2::StoreBlock(block, out + k);
            k += kBlock;
        } else if (AtMostTwoBits(dropped) && j + kBlock + 2 * W <= n) {
            k += sse2::CompactFewUnits<W>(in + j, block, dropped, out + k);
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

UnitKernels Ssse3UnitKernels(std::size_t width) {
    // To LF: the SSE2 loop, which works on whole blocks in registers already.
    return width == 2 ? UnitKernels{ExpandUnitsSsse3<2>, CompactUnitsSsse3<2>, sse2::ToLfBlocks<2>}
                      : UnitKernels{ExpandUnitsSsse3<4>, CompactUnitsSsse3<4>, sse2::ToLfBlocks<4>};
}

} // namespace tarvel::convert::detail

#endif
