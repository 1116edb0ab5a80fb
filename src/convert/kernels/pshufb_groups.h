#pragma once
// The pshufb steps shared by the SSSE3 and AVX2 kernels: a run of 8-byte groups is expanded or
// compacted one group per shuffle, each rearranged by the table entry for its 8-bit mask. x86-64
// only. Classifying the bytes and choosing between these and the other paths is left to the
// kernels.

#if defined(__x86_64__) || defined(__i386__)

#include <tmmintrin.h>

#include <cstddef>
#include <cstdint>

#include "convert/kernels/line_break_kernels.h"
#include "convert/kernels/shuffle_tables.h"

namespace tarvel::convert::detail {

inline constexpr std::size_t kGroup = 8;

// Widens the bytes of groups 8-byte groups of in whose bits are set in widened. Each group stores
// 16 bytes of which the first 8 to 16 count, so out needs room for 16 bytes past the output of the
// last group.
__attribute__((always_inline, target("ssse3"))) inline std::size_t
ExpandGroups(const std::uint8_t* in, std::size_t groups, std::uint64_t widened, std::uint8_t* out) {
    const __m128i cr_lf = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, static_cast<char>(kCr),
                                        static_cast<char>(kLf), 0, 0, 0, 0, 0, 0);
    std::size_t k = 0;
#pragma GCC unroll 8
    for (std::size_t g = 0; g < groups; ++g) {
        const auto mask = static_cast<std::size_t>((widened >> (kGroup * g)) & 0xFFU);
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + kGroup * g));
        const __m128i control =
            _mm_load_si128(reinterpret_cast<const __m128i*>(kExpandShuffles.control[mask]));
        const __m128i wide = _mm_shuffle_epi8(_mm_or_si128(bytes, cr_lf), control);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), wide);
        k += kExpandShuffles.length[mask];
    }
    return k;
}

// Drops the bytes of groups 8-byte groups of in whose bits are set in dropped. Each group stores 8
// bytes at the current output position, which never passes the end of the group just loaded, so
// out == in works.
__attribute__((always_inline, target("ssse3"))) inline std::size_t
CompactGroups(const std::uint8_t* in, std::size_t groups, std::uint64_t dropped,
              std::uint8_t* out) {
    std::size_t k = 0;
#pragma GCC unroll 8
    for (std::size_t g = 0; g < groups; ++g) {
        const auto mask = static_cast<std::size_t>((dropped >> (kGroup * g)) & 0xFFU);
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + kGroup * g));
        const __m128i control =
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kCompactShuffles.control[mask]));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), _mm_shuffle_epi8(bytes, control));
        k += kCompactShuffles.length[mask];
    }
    return k;
}

// CompactGroups over a block of 64 bytes held in registers rather than read from memory, for when
// the memory may already hold output.
__attribute__((always_inline, target("ssse3"))) inline std::size_t
CompactGroupsOfParts(const __m128i (&parts)[4], std::uint64_t dropped, std::uint8_t* out) {
    std::size_t k = 0;
#pragma GCC unroll 8
    for (std::size_t g = 0; g < 8; ++g) {
        const __m128i part = parts[g / 2];
        const __m128i bytes = g % 2 == 0 ? part : _mm_unpackhi_epi64(part, part);
        const auto mask = static_cast<std::size_t>((dropped >> (kGroup * g)) & 0xFFU);
        const __m128i control =
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kCompactShuffles.control[mask]));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), _mm_shuffle_epi8(bytes, control));
        k += kCompactShuffles.length[mask];
    }
    return k;
}

} // namespace tarvel::convert::detail

#endif
