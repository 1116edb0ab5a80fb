/*
 * Finds out whether a block of 16-bit or 32-bit units holds one that is entirely zero. With SSE2,
 * whole 64-byte steps are tested first and a plain loop takes the remaining units; without it, the
 * loop does everything.
 */
#include "convert/nul_watch.h"

#include "convert/kernels/line_break_kernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvel::convert {
namespace {

#if defined(__SSE2__)
// 64 bytes at a time; answers how many units it looked at, the rest are left to the loop below.
template <std::size_t W>
std::size_t ZeroUnitsSse2(const std::uint8_t* bytes, std::size_t units, bool& found) {
    const __m128i zero = _mm_setzero_si128();
    const auto equal = [&](std::size_t at) {
        const __m128i part = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        // Lanes as wide as a unit keep zeros of neighbours apart: the 16-bit units 41 00 and 00 01
        // hold two adjacent zero bytes, yet neither lane matches.
        return W == 2 ? _mm_cmpeq_epi16(part, zero) : _mm_cmpeq_epi32(part, zero);
    };
    const std::size_t n = units * W;
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m128i any = _mm_or_si128(_mm_or_si128(equal(i), equal(i + 16)),
                                         _mm_or_si128(equal(i + 32), equal(i + 48)));
        if (_mm_movemask_epi8(any) != 0) {
            found = true;
            return units;
        }
    }
    // Whole units, as 64 is a multiple of W: 70 units of width 2 are 140 bytes, i stops at 128,
    // and units 64 to 69 remain.
    return i / W;
}
#endif

} // namespace

bool HasZeroUnit(const std::uint8_t* bytes, std::size_t units, std::size_t width) {
    std::size_t from = 0;
#if defined(__SSE2__)
    bool found = false;
    from =
        width == 2 ? ZeroUnitsSse2<2>(bytes, units, found) : ZeroUnitsSse2<4>(bytes, units, found);
    if (found) {
        return true;
    }
#endif
    for (std::size_t u = from; u < units; ++u) {
        if (ReadUnit(bytes + u * width, width) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace tarvel::convert
