/*
 * Bundles the scalar loops into the fallback kernel set, with the unit loops instantiated for
 * widths of 2 and 4 bytes in the field order of Kernels.
 */
#include "convert/kernels/line_break_kernels.h"
#include "convert/kernels/scalar_loops.h"
#include "convert/kernels/unit_scalar_loops.h"

namespace tarvel::convert {

Kernels PortableKernels() {
    return Kernels{
        "portable",
        detail::ExpandScalar,
        detail::CompactScalar,
        detail::ToLfScalar,
        {detail::ExpandUnitsScalar<2>, detail::CompactUnitsScalar<2>, detail::ToLfUnitsScalar<2>},
        {detail::ExpandUnitsScalar<4>, detail::CompactUnitsScalar<4>, detail::ToLfUnitsScalar<4>}};
}

} // namespace tarvel::convert
