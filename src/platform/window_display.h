#pragma once
// Whether the window can be shown at all, asked before the toolkit starts (which would abort
// without a display), by both programs: tarvel before it starts the window program, and the
// window program itself when started on its own.

#include <string>
#include <vector>

namespace tarvel::platform {

// Whether a window can be shown here: a display, or a platform chosen by QT_QPA_PLATFORM or
// by the toolkit's -platform option among args (the program's arguments).
[[nodiscard]] bool DisplayAvailable(const std::vector<std::string>& args);

// The one line said when there is none (no line break at its end).
inline constexpr const char* kNoDisplayLine =
    "tarvel: no display to open the window on; for batch mode see 'tarvel --help'";

} // namespace tarvel::platform
