#pragma once
// The input list's entry code: one entry per chosen file, unless an entry for that file is listed
// already (equal but for letter case, and naming the same file), and the count in the frame's
// caption.

#include <string>

namespace tarvel::ui {

// "Input Files  [" n "]"
[[nodiscard]] std::string InputCountCaption(std::int64_t count);

} // namespace tarvel::ui
