#pragma once
// The pshufb steps shared by the SSSE3 and AVX2 unit kernels, for units of W = 2 or 4 bytes: a run
// of 8-byte groups is expanded or compacted one group per shuffle, each rearranged by the table
// entry for the mask of its 8 / W units. x86-64 only. Classifying the units and choosing between
// these and the other paths is left to the kernels.

#if defined(__x86_64__) || defined(__i386__)

#include <tmmintrin.h>

#include <cstddef>
#include <cstdint>

#include "convert/kernels/unit_shuffle_tables.h"

namespace tarvel::convert::detail {

// Widens the units of `groups` 8-byte groups of in whose bits are set in widened (one bit per
// unit). crlf_pair: the bytes of a CR unit and an LF unit (CrLfUnitPair). Each group stores 16
// bytes of which the first 8 to 16 count, so out needs room for 16 bytes past the output of the
// last group. Returns the bytes written.
template <std::size_t W>
__attribute__((always_inline, target("ssse3"))) inline std::size_t
ExpandUnitGroups(const std::uint8_t* in, std::size_t groups, std::uint64_t widened,
                 std::uint64_t crlf_pair, std::uint8_t* out) {
    constexpr std::uint64_t kMask = kGroupMasks<W> - 1;
    const __m128i breaks = _mm_set_epi64x(static_cast<long long>(crlf_pair), 0);
    std::size_t k = 0;
#pragma GCC unroll 8
    for (std::size_t g = 0; g < groups; ++g) {
        const auto mask = static_cast<std::size_t>((widened >> (kUnitsPerGroup<W> * g)) & kMask);
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 8 * g));
        const __m128i control =
            _mm_load_si128(reinterpret_cast<const __m128i*>(kUnitExpandShuffles<W>.control[mask]));
        const __m128i wide = _mm_shuffle_epi8(_mm_or_si128(bytes, breaks), control);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), wide);
        k += kUnitExpandShuffles<W>.length[mask];
    }
    return k;
}

// Drops the units of `groups` 8-byte groups of in whose bits are set in dropped. Each group
// stores 8 bytes at the current output position, which never passes the end of the group just
// loaded. Returns the bytes written.
template <std::size_t W>
__attribute__((always_inline, target("ssse3"))) inline std::size_t
CompactUnitGroups(const std::uint8_t* in, std::size_t groups, std::uint64_t dropped,
                  std::uint8_t* out) {
    constexpr std::uint64_t kMask = kGroupMasks<W> - 1;
    std::size_t k = 0;
#pragma GCC unroll 8
    for (std::size_t g = 0; g < groups; ++g) {
        const auto mask = static_cast<std::size_t>((dropped >> (kUnitsPerGroup<W> * g)) & kMask);
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 8 * g));
        const __m128i control = _mm_loadl_epi64(
            reinterpret_cast<const __m128i*>(kUnitCompactShuffles<W>.control[mask]));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), _mm_shuffle_epi8(bytes, control));
        k += kUnitCompactShuffles<W>.length[mask];
    }
    return k;
}

} // namespace tarvel::convert::detail

#endif
