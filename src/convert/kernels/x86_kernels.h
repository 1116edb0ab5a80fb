#pragma once
// The x86-64 implementations of the line break kernels, one function per instruction set, for
// kernel_choice.cpp to list and choose from. They do not check that this processor runs them:
// only the SSE2 set is safe on every x86-64 processor, the caller asks the processor for the rest.

#include "convert/kernels/line_break_kernels.h"

#if defined(__x86_64__)

namespace tarvel::convert::detail {

[[nodiscard]] Kernels Sse2Kernels();
[[nodiscard]] Kernels Ssse3Kernels();
[[nodiscard]] Kernels Avx2Kernels();

} // namespace tarvel::convert::detail

#endif
