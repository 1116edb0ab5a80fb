#pragma once
// The AVX-512 loops of the kernels, for units of W = 1, 2 or 4 bytes (bytes, UTF-16, UTF-32),
// used by the AVX-512 byte and unit kernels. A block of 64 bytes is compared whole into mask
// registers; compact drops the CRs it must with one compress of the units it keeps; expand
// spreads the block with an expand that leaves a free slot after every widened unit, which is
// marked CR beforehand and gets its LF from the slot's filler: the whole block at once when one
// unit widens, else half by half, each half over 64 bytes; to LF makes every CR unit LF with a
// blend and drops the LFs after CRs with a compress. The last units of a span are loaded
// and stored under a mask, so nothing outside the span is touched.
// x86-64 only (the masks of a block are 64-bit integers); the caller checks that the processor
// runs AVX512F, AVX512BW, AVX512VBMI2, BMI2 and POPCNT.

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "convert/kernels/block_masks.h"
#include "convert/kernels/line_break_kernels.h"
#include "convert/kernels/unit_scalar_loops.h"

// The instruction sets every function here may use.
#define TARVEL_AVX512_SET "avx512f,avx512bw,avx512vbmi2,bmi,bmi2,popcnt"

namespace tarvel::convert::detail::avx512 {

constexpr std::size_t kBlock = 64;
template <std::size_t W> constexpr std::size_t kUnits = kBlock / W; // units to a block
template <std::size_t W> constexpr std::size_t kHalf = kUnits<W> / 2;

// Bits 0 to count - 1, for count up to 64.
__attribute__((always_inline, target(TARVEL_AVX512_SET))) inline std::uint64_t
LowBits(std::size_t count) {
    return _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(count));
}

__attribute__((always_inline, target(TARVEL_AVX512_SET))) inline std::size_t
CountOnes(std::uint64_t bits) {
    return static_cast<std::size_t>(_mm_popcnt_u64(bits));
}

template <std::size_t W>
__attribute__((always_inline, target(TARVEL_AVX512_SET))) inline __m512i
Broadcast(std::uint32_t unit) {
    if constexpr (W == 1) {
        return _mm512_set1_epi8(static_cast<char>(unit));
    } else if constexpr (W == 2) {
        return _mm512_set1_epi16(static_cast<short>(static_cast<std::uint16_t>(unit)));
    } else {
        return _mm512_set1_epi32(static_cast<int>(unit));
    }
}

__attribute__((always_inline, target(TARVEL_AVX512_SET))) inline __m512i
Load(const std::uint8_t* in) {
    return _mm512_loadu_si512(in);
}

__attribute__((always_inline, target(TARVEL_AVX512_SET))) inline void Store(std::uint8_t* out,
                                                                            __m512i units) {
    _mm512_storeu_si512(out, units);
}

// The first count units at in, zeros after them; nothing past them is read.
template <std::size_t W>
__attribute__((always_inline, target(TARVEL_AVX512_SET))) inline __m512i
LoadFirst(const std::uint8_t* in, std::size_t count) {
    const std::uint64_t mask = LowBits(count);
    if constexpr (W == 1) {
        return _mm512_maskz_loadu_epi8(mask, in);
    } else if constexpr (W == 2) {
        return _mm512_maskz_loadu_epi16(static_cast<__mmask32>(mask), in);
    } else {
        return _mm512_maskz_loadu_epi32(static_cast<__mmask16>(mask), in);
    }
}

// Stores the first count units only.
template <std::size_t W>
__attribute__((always_inline, target(TARVEL_AVX512_SET))) inline void
StoreFirst(std::uint8_t* out, std::size_t count, __m512i units) {
    const std::uint64_t mask = LowBits(count);
    if constexpr (W == 1) {
        _mm512_mask_storeu_epi8(out, mask, units);
    } else if constexpr (W == 2) {
        _mm512_mask_storeu_epi16(out, static_cast<__mmask32>(mask), units);
    } else {
        _mm512_mask_storeu_epi32(out, static_cast<__mmask16>(mask), units);
    }
}

// One bit per unit: set where the unit equals the one in every lane of wanted.
template <std::size_t W>
__attribute__((always_inline, target(TARVEL_AVX512_SET))) inline std::uint64_t
Equal(__m512i units, __m512i wanted) {
    if constexpr (W == 1) {
        return _mm512_cmpeq_epi8_mask(units, wanted);
    } else if constexpr (W == 2) {
        return _mm512_cmpeq_epi16_mask(units, wanted);
    } else {
        return _mm512_cmpeq_epi32_mask(units, wanted);
    }
}

// units, with the units whose bits are set in marked replaced by the unit of `with`.
template <std::size_t W>
__attribute__((always_inline, target(TARVEL_AVX512_SET))) inline __m512i
Replace(__m512i units, std::uint64_t marked, __m512i with) {
    if constexpr (W == 1) {
        return _mm512_mask_blend_epi8(marked, units, with);
    } else if constexpr (W == 2) {
        return _mm512_mask_blend_epi16(static_cast<__mmask32>(marked), units, with);
    } else {
        return _mm512_mask_blend_epi32(static_cast<__mmask16>(marked), units, with);
    }
}

// The units of `units` in order at the lanes whose bits are set in slots; filler elsewhere.
template <std::size_t W>
__attribute__((always_inline, target(TARVEL_AVX512_SET))) inline __m512i
Spread(std::uint64_t slots, __m512i filler, __m512i units) {
    if constexpr (W == 1) {
        return _mm512_mask_expand_epi8(filler, slots, units);
    } else if constexpr (W == 2) {
        return _mm512_mask_expand_epi16(filler, static_cast<__mmask32>(slots), units);
    } else {
        return _mm512_mask_expand_epi32(filler, static_cast<__mmask16>(slots), units);
    }
}

// The units whose bits are set in kept, in order, then zeros.
template <std::size_t W>
__attribute__((always_inline, target(TARVEL_AVX512_SET))) inline __m512i Gather(std::uint64_t kept,
                                                                                __m512i units) {
    if constexpr (W == 1) {
        return _mm512_maskz_compress_epi8(kept, units);
    } else if constexpr (W == 2) {
        return _mm512_maskz_compress_epi16(static_cast<__mmask32>(kept), units);
    } else {
        return _mm512_maskz_compress_epi32(static_cast<__mmask16>(kept), units);
    }
}

// The upper half of a block in the lower half of the register, zeros above.
__attribute__((always_inline, target(TARVEL_AVX512_SET))) inline __m512i UpperHalf(__m512i units) {
    return _mm512_maskz_shuffle_i64x2(0x0F, units, units, 0xEE);
}

// Every other bit of a block's mask, from bit 0.
template <std::size_t W>
constexpr std::uint64_t kFirstsOf = 0x5555555555555555U >> (64 - kUnits<W>);

// The lanes that the units of a half take when every widened one is followed by a free slot:
// unit i becomes the bit pair (1, widened bit i), and of those pairs only the bits that are
// really there (every first bit, and the second where the unit is widened) are kept, in order.
template <std::size_t W>
__attribute__((always_inline, target(TARVEL_AVX512_SET))) inline std::uint64_t
InputLanes(std::uint64_t widened_half) {
    constexpr std::uint64_t kFirsts = kFirstsOf<W>;
    return _pext_u64(kFirsts, kFirsts | _pdep_u64(widened_half, kFirsts << 1));
}

// The unit at `at`, a byte for W = 1.
template <std::size_t W> inline std::uint32_t UnitAt(const std::uint8_t* at) {
    if constexpr (W == 1) {
        return *at;
    } else {
        return LoadUnit<W>(at);
    }
}

template <std::size_t W> inline void PutUnit(std::uint8_t* at, std::uint32_t unit) {
    if constexpr (W == 1) {
        *at = static_cast<std::uint8_t>(unit);
    } else {
        StoreUnit<W>(at, unit);
    }
}

template <std::size_t W> struct LineBreakLanes {
    __m512i cr;
    __m512i lf;
    LineBreakUnits units;
};

template <std::size_t W>
__attribute__((always_inline, target(TARVEL_AVX512_SET))) inline LineBreakLanes<W>
LanesOf(LineBreakUnits breaks) {
    return {Broadcast<W>(breaks.cr), Broadcast<W>(breaks.lf), breaks};
}

template <std::size_t W>
__attribute__((always_inline, target(TARVEL_AVX512_SET))) inline LineBreakBits
Classify(__m512i units, const LineBreakLanes<W>& lanes) {
    return {Equal<W>(units, lanes.cr), Equal<W>(units, lanes.lf)};
}

// Expands the first count units of a block (count up to kUnits), each unit whose bit is set in
// widened becoming a CR unit and an LF unit. Whole: count is kUnits and each half stores 64
// bytes, which the room of a full block allows; else only the units of the output are stored.
// Returns the units written.
template <std::size_t W, bool kWhole>
__attribute__((always_inline, target(TARVEL_AVX512_SET))) inline std::size_t
ExpandBlock(__m512i units, std::uint64_t widened, std::size_t count, const LineBreakLanes<W>& lanes,
            std::uint8_t* out) {
    constexpr std::size_t kH = kHalf<W>;
    const __m512i marked = Replace<W>(units, widened, lanes.cr);
    const std::uint64_t low = widened & LowBits(kH);
    const std::uint64_t high = widened >> kH;
    const __m512i wide_low = Spread<W>(InputLanes<W>(low), lanes.lf, marked);
    const std::size_t low_count = (kWhole || count > kH ? kH : count) + CountOnes(low);
    if constexpr (kWhole) {
        Store(out, wide_low);
    } else {
        StoreFirst<W>(out, low_count, wide_low);
        if (count <= kH) {
            return low_count;
        }
    }
    const __m512i wide_high = Spread<W>(InputLanes<W>(high), lanes.lf, UpperHalf(marked));
    const std::size_t high_count = (kWhole ? kH : count - kH) + CountOnes(high);
    if constexpr (kWhole) {
        Store(out + W * low_count, wide_high);
    } else {
        StoreFirst<W>(out + W * low_count, high_count, wide_high);
    }
    return low_count + high_count;
}

// Expands a whole block (in holds its bytes) whose widened units are known, by the cheapest way
// its mix allows: most blocks of text have none or one. Returns the units written; the stores
// end by 2 * kUnits units past out.
template <std::size_t W>
__attribute__((always_inline, target(TARVEL_AVX512_SET))) inline std::size_t
ExpandWholeBlock(const std::uint8_t* in, __m512i block, std::uint64_t widened,
                 const LineBreakLanes<W>& lanes, __m512i pairs, std::uint8_t* out) {
    constexpr std::size_t kU = kUnits<W>;
    if (widened == 0) {
        Store(out, block);
        return kU;
    }
    if ((widened & (widened - 1)) == 0) {
        // One: an expand with a free slot after it gives the first kU units of output, and the
        // unit after them is the block's last one, or the LF of a widened last one.
        const __m512i marked = Replace<W>(block, widened, lanes.cr);
        Store(out, Spread<W>(~(widened << 1), lanes.lf, marked));
        const bool last_widened = (widened >> (kU - 1)) != 0;
        PutUnit<W>(out + W * kU, last_widened ? lanes.units.lf : UnitAt<W>(in + W * (kU - 1)));
        return kU + 1;
    }
    if (widened == LowBits(kU)) {
        // Nothing but lone line breaks, a run of empty lines: a CR LF pair for each.
        Store(out, pairs);
        Store(out + kBlock, pairs);
        return 2 * kU;
    }
    return ExpandBlock<W, true>(block, widened, kU, lanes, out);
}

// ExpandUnitsFn for W-byte units, the byte kernel's too (W = 1). A whole block is compared
// with itself one unit further on and, past the first, one unit back, so its widened units come
// from mask registers alone; the first block takes prev_is_cr instead. Every whole block is
// followed by a unit of the span; the last 1 to kUnits units have next_is_lf and go under a
// mask. A whole block's output starts at most 2 * j units in and its stores end by
// 2 * (j + kUnits), inside the room.
template <std::size_t W>
__attribute__((target(TARVEL_AVX512_SET))) std::size_t
ExpandUnits(const std::uint8_t* in, std::size_t units, LineBreakUnits breaks, bool prev_is_cr,
            bool next_is_lf, std::uint8_t* out) {
    constexpr std::size_t kU = kUnits<W>;
    const LineBreakLanes<W> lanes = LanesOf<W>(breaks);
    const __m512i pairs = Spread<W>(LowBits(kU) & kFirstsOf<W>, lanes.lf, lanes.cr);
    std::size_t j = 0;
    std::size_t k = 0;
    if (kU < units) {
        const __m512i block = Load(in);
        const LineBreakBits bits = Classify<W>(block, lanes);
        const bool lf_next = UnitAt<W>(in + W * kU) == breaks.lf;
        const std::uint64_t widened = WidenedBits(bits.cr, bits.lf, prev_is_cr ? 1 : 0,
                                                  static_cast<std::uint64_t>(lf_next) << (kU - 1));
        k = ExpandWholeBlock<W>(in, block, widened, lanes, pairs, out);
        j = kU;
    }
    for (; j + kU < units; j += kU) {
        const __m512i block = Load(in + W * j);
        const std::uint64_t lone_lf =
            Equal<W>(block, lanes.lf) & ~Equal<W>(Load(in + W * (j - 1)), lanes.cr);
        const std::uint64_t lone_cr =
            Equal<W>(block, lanes.cr) & ~Equal<W>(Load(in + W * (j + 1)), lanes.lf);
        k += ExpandWholeBlock<W>(in + W * j, block, lone_lf | lone_cr, lanes, pairs, out + W * k);
    }
    if (j == units) {
        return k;
    }
    const std::size_t count = units - j;
    const __m512i block = LoadFirst<W>(in + W * j, count);
    // The zeros past the span are neither CR nor LF.
    const LineBreakBits bits = Classify<W>(block, lanes);
    const bool prev = j == 0 ? prev_is_cr : UnitAt<W>(in + W * (j - 1)) == breaks.cr;
    const std::uint64_t widened = WidenedBits(
        bits.cr, bits.lf, prev ? 1 : 0, static_cast<std::uint64_t>(next_is_lf) << (count - 1));
    return k + ExpandBlock<W, false>(block, widened, count, lanes, out + W * k);
}

// CompactUnitsFn for W-byte units, the byte kernel's too. Every block but the last is followed
// by a unit of the span and is compared with itself one unit further on, which finds the CRs
// followed by LF; the last 1 to kUnits units keep their last CR and go under a mask. Output never
// gets ahead of input, and each store covers only units already loaded, so out == in works.
template <std::size_t W>
__attribute__((target(TARVEL_AVX512_SET))) std::size_t
CompactUnits(const std::uint8_t* in, std::size_t units, LineBreakUnits breaks, std::uint8_t* out) {
    constexpr std::size_t kU = kUnits<W>;
    const LineBreakLanes<W> lanes = LanesOf<W>(breaks);
    std::size_t j = 0;
    std::size_t k = 0;
    for (; j + kU < units; j += kU) {
        const __m512i block = Load(in + W * j);
        const __m512i after = Load(in + W * (j + 1));
        const std::uint64_t dropped = Equal<W>(block, lanes.cr) & Equal<W>(after, lanes.lf);
        if (dropped == 0) {
            Store(out + W * k, block);
            k += kU;
            continue;
        }
        Store(out + W * k, Gather<W>(~dropped, block));
        k += kU - CountOnes(dropped);
    }
    if (j == units) {
        return k;
    }
    const std::size_t count = units - j;
    const __m512i block = LoadFirst<W>(in + W * j, count);
    const LineBreakBits bits = Classify<W>(block, lanes);
    const std::uint64_t dropped = DroppedBits(bits.cr, bits.lf, 0);
    const std::size_t kept = count - CountOnes(dropped);
    StoreFirst<W>(out + W * k, kept, Gather<W>(~dropped, block));
    return k + kept;
}

// ToLfUnitsFn for W-byte units, the byte kernel's too. Whether the unit before a block is CR is
// carried from block to block in a bit, never read back from memory, and each store covers only
// units already loaded, so out == in works. The last 1 to kUnits - 1 units go under a mask.
template <std::size_t W>
__attribute__((target(TARVEL_AVX512_SET))) std::size_t
ToLfUnits(const std::uint8_t* in, std::size_t units, LineBreakUnits breaks, bool prev_is_cr,
          std::uint8_t* out) {
    constexpr std::size_t kU = kUnits<W>;
    const LineBreakLanes<W> lanes = LanesOf<W>(breaks);
    std::uint64_t prev = prev_is_cr ? 1 : 0;
    std::size_t j = 0;
    std::size_t k = 0;
    for (; j + kU <= units; j += kU) {
        const __m512i block = Load(in + W * j);
        const LineBreakBits bits = Classify<W>(block, lanes);
        const std::uint64_t dropped = DroppedLfBits(bits.cr, bits.lf, prev);
        prev = bits.cr >> (kU - 1);
        const __m512i lfs = Replace<W>(block, bits.cr, lanes.lf);
        if (dropped == 0) {
            Store(out + W * k, lfs);
            k += kU;
            continue;
        }
        Store(out + W * k, Gather<W>(~dropped, lfs));
        k += kU - CountOnes(dropped);
    }
    if (j == units) {
        return k;
    }
    const std::size_t count = units - j;
    const __m512i block = LoadFirst<W>(in + W * j, count);
    // The zeros past the span are neither CR nor LF.
    const LineBreakBits bits = Classify<W>(block, lanes);
    const std::uint64_t dropped = DroppedLfBits(bits.cr, bits.lf, prev);
    const std::size_t kept = count - CountOnes(dropped);
    StoreFirst<W>(out + W * k, kept, Gather<W>(~dropped, Replace<W>(block, bits.cr, lanes.lf)));
    return k + kept;
}

} // namespace tarvel::convert::detail::avx512

#endif
