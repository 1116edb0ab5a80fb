// AVX-512 over 16-bit and 32-bit units: the loops of avx512_blocks.h, which compare, compress and
// expand whole units, so a unit whose bytes hold 0D or 0A is never taken for a line break.

#include "convert/kernels/x86_kernels.h"

#if defined(__x86_64__)

#include <cstddef>

#include "convert/kernels/avx512_blocks.h"

namespace tarvel::convert::detail {

UnitKernels Avx512UnitKernels(std::size_t width) {
    return width == 2
               ? UnitKernels{avx512::ExpandUnits<2>, avx512::CompactUnits<2>, avx512::ToLfUnits<2>}
               : UnitKernels{avx512::ExpandUnits<4>, avx512::CompactUnits<4>, avx512::ToLfUnits<4>};
}

} // namespace tarvel::convert::detail

#endif
