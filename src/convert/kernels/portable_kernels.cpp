#include "convert/kernels/line_break_kernels.h"
#include "convert/kernels/scalar_loops.h"

namespace tarvel::convert {

Kernels PortableKernels() {
    return Kernels{"portable", detail::ExpandScalar, detail::CompactScalar};
}

} // namespace tarvel::convert
