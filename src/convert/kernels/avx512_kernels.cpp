// AVX-512 over bytes: the loops of avx512_blocks.h for units of one byte, CR and LF being the
// bytes 13 and 10.

#include "convert/kernels/x86_kernels.h"

#if defined(__x86_64__)

#include <cstddef>
#include <cstdint>

#include "convert/kernels/avx512_blocks.h"

namespace tarvel::convert::detail {
namespace {

// Widened to 32-bit fields, so bytes go through the same templates as UTF-16 and UTF-32 units.
constexpr LineBreakUnits kByteBreaks{kCr, kLf};

__attribute__((target(TARVEL_AVX512_SET))) std::size_t ExpandAvx512(const std::uint8_t* in,
                                                                    std::size_t n,
                                                                    std::uint8_t prev, int next,
                                                                    std::uint8_t* out) {
    // The neighbours shrink to two flags. At the end of the file next is -1, which never equals
    // kLf, so a final CR still gains its LF.
    return avx512::ExpandUnits<1>(in, n, kByteBreaks, prev == kCr, next == kLf, out);
}

__attribute__((target(TARVEL_AVX512_SET))) std::size_t
CompactAvx512(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
    // No neighbour is passed: a CR in the last position is kept, and the caller mends a split
    // pair.
    return avx512::CompactUnits<1>(in, n, kByteBreaks, out);
}

__attribute__((target(TARVEL_AVX512_SET))) std::size_t
ToLfAvx512(const std::uint8_t* in, std::size_t n, std::uint8_t prev, std::uint8_t* out) {
    // With prev 13, an LF at in[0] is dropped, its CR having already become LF.
    return avx512::ToLfUnits<1>(in, n, kByteBreaks, prev == kCr, out);
}

} // namespace

// Has no target attribute itself, so the set can be listed on processors that lack AVX-512.
Kernels Avx512Kernels() {
    return Kernels{"avx512",   ExpandAvx512,         CompactAvx512,
                   ToLfAvx512, Avx512UnitKernels(2), Avx512UnitKernels(4)};
}

} // namespace tarvel::convert::detail

#endif
