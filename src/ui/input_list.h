#pragma once
// The input list's entry code: one entry per chosen file, unless an equal entry (letter case
// ignored) is listed already, and the count in the frame's caption.

#include <string>

namespace tarvel::ui {

// "Input Files  [" n "]"
[[nodiscard]] std::string InputCountCaption(std::int64_t count);

} // namespace tarvel::ui
