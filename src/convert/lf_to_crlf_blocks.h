#pragma once
// The block work of LF to CR LF, for another conversion that makes every line break CR LF by the
// same rules but in blocks of its own size.

#include "convert/conversion_frame.h"
#include "convert/kernels/line_break_kernels.h"

#include <memory>

namespace tarvel::convert {

[[nodiscard]] std::unique_ptr<BlockConverter> MakeLfToCrLfBlocks(const Kernels& kernels);

} // namespace tarvel::convert
