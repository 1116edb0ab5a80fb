// SSE2 over 16-bit and 32-bit units. Blocks of 64 bytes are classified 16 bytes at a time. A
// block with nothing to change is copied whole, one of nothing but line breaks written as pairs,
// one with at most two changes rewritten by a few overlapping copies or blends, and the 16-byte
// parts of a busier block unit by unit, driven by the block's masks. The last units of a span go
// through the scalar loop. To LF is the loop of sse2_to_lf.h.

#include "convert/kernels/x86_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <cstddef>
#include <cstdint>

#include "convert/kernels/block_masks.h"
#include "convert/kernels/sse2_blocks.h"
#include "convert/kernels/sse2_to_lf.h"
#include "convert/kernels/sse2_unit_blocks.h"
#include "convert/kernels/unit_scalar_loops.h"

namespace tarvel::convert::detail {
namespace {

using sse2::Block;
using sse2::kBlock;

constexpr std::size_t kPart = 16;

// Writes count units of in, each one whose bit is set in widened as a CR unit and an LF unit.
// Every unit also writes an LF unit after itself, which the next one overwrites when it was not
// needed. Returns the bytes written.
template <std::size_t W>
std::size_t WidenUnitsByMask(const std::uint8_t* in, std::size_t count, std::uint64_t widened,
                             LineBreakUnits breaks, std::uint8_t* out) {
    std::size_t k = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t wide = (widened >> i) & 1U;
        StoreUnit<W>(out + k, wide != 0 ? breaks.cr : LoadUnit<W>(in + W * i));
        StoreUnit<W>(out + k + W, breaks.lf);
        k += W * (1 + static_cast<std::size_t>(wide));
    }
    return k;
}

// Writes count units of in but those whose bit is set in dropped. Returns the bytes written.
template <std::size_t W>
std::size_t DropUnitsByMask(const std::uint8_t* in, std::size_t count, std::uint64_t dropped,
                            std::uint8_t* out) {
    std::size_t k = 0;
    for (std::size_t i = 0; i < count; ++i) {
        StoreUnit<W>(out + k, LoadUnit<W>(in + W * i));
        k += W * (1 - static_cast<std::size_t>((dropped >> i) & 1U));
    }
    return k;
}

template <std::size_t W>
std::size_t ExpandUnitsSse2(const std::uint8_t* in, std::size_t units, LineBreakUnits breaks,
                            bool prev_is_cr, bool next_is_lf, std::uint8_t* out) {
    constexpr std::size_t kUnits = sse2::kBlockUnits<W>;
    constexpr std::size_t kPartUnits = kPart / W;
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
            for (std::size_t q = 0; q < 4; ++q) {
                const std::uint64_t part_widened =
                    (widened >> (kPartUnits * q)) & ((std::uint64_t{1} << kPartUnits) - 1);
                if (part_widened == 0) {
                    sse2::Store16(out + k, block.part[q]);
                    k += kPart;
                } else {
                    k += WidenUnitsByMask<W>(in + j + kPart * q, kPartUnits, part_widened, breaks,
                                             out + k);
                }
            }
        }
    }
    if (j < n) {
        k += W * ExpandUnitsScalar<W>(in + j, (n - j) / W, breaks, prev != 0, next_is_lf, out + k);
    }
    return k / W;
}

template <std::size_t W>
std::size_t CompactUnitsSse2(const std::uint8_t* in, std::size_t units, LineBreakUnits breaks,
                             std::uint8_t* out) {
    constexpr std::size_t kUnits = sse2::kBlockUnits<W>;
    constexpr std::size_t kPartUnits = kPart / W;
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
            for (std::size_t q = 0; q < 4; ++q) {
                const std::uint64_t part_dropped =
                    (dropped >> (kPartUnits * q)) & ((std::uint64_t{1} << kPartUnits) - 1);
                if (part_dropped == 0) {
                    sse2::Store16(out + k, block.part[q]);
                    k += kPart;
                } else {
                    k += DropUnitsByMask<W>(in + j + kPart * q, kPartUnits, part_dropped, out + k);
                }
            }
        }
    }
    if (j < n) {
        k += W * CompactUnitsScalar<W>(in + j, (n - j) / W, breaks, out + k);
    }
    return k / W;
}

} // namespace

UnitKernels Sse2UnitKernels(std::size_t width) {
    return width == 2 ? UnitKernels{ExpandUnitsSse2<2>, CompactUnitsSse2<2>, sse2::ToLfBlocks<2>}
                      : UnitKernels{ExpandUnitsSse2<4>, CompactUnitsSse2<4>, sse2::ToLfBlocks<4>};
}

} // namespace tarvel::convert::detail

#endif
