#pragma once
// `tarvel.exe` without a command starts the window program that lies beside it,
// tarvel-window.exe, with the same arguments, and ends: the console is free again at once.

#include <ostream>

namespace tarvel::app {

// Answers 0 once the window program is started, else 2 after one line on err that says why.
int StartWindowProgram(std::ostream& err);

} // namespace tarvel::app
