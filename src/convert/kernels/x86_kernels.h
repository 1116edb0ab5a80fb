#pragma once
// The x86-64 implementations of the line break kernels, one function per instruction set and one
// for its unit kernels, for kernel_choice.cpp to list and choose from. They do not check that this
// processor runs them: only the SSE2 set is safe on every x86-64 processor, the caller asks the
// processor for the rest.

#include "convert/kernels/line_break_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

namespace tarvel::convert::detail {

[[nodiscard]] Kernels Sse2Kernels();
[[nodiscard]] Kernels Ssse3Kernels();
[[nodiscard]] Kernels Avx2Kernels();

// The unit kernels of each set, for units of width 2 or 4 bytes.
[[nodiscard]] UnitKernels Sse2UnitKernels(std::size_t width);
[[nodiscard]] UnitKernels Ssse3UnitKernels(std::size_t width);
[[nodiscard]] UnitKernels Avx2UnitKernels(std::size_t width);

#if defined(__x86_64__)
// AVX-512 (F, BW, VBMI2) with BMI2 and POPCNT; 64-bit only.
[[nodiscard]] Kernels Avx512Kernels();
[[nodiscard]] UnitKernels Avx512UnitKernels(std::size_t width);
#endif

} // namespace tarvel::convert::detail

#endif
