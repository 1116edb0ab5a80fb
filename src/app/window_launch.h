#pragma once
// Window mode starts the window program that lies beside this one, so that batch mode never
// loads the toolkit: it starts in a millisecond, not in twenty. The window program is looked for
// in this program's own folder only, never in the working folder.

#include "files/result.h"

#include <string>
#include <vector>

namespace tarvel::app {

// tarvel-window in the folder of own_program, this program's file as /proc/self/exe names it
// ("/usr/bin/tarvel" gives "/usr/bin/tarvel-window"); the error when that is not known.
[[nodiscard]] files::Result<std::string>
WindowProgramBeside(const files::Result<std::string>& own_program);

// Replaces this process by the window program with the same arguments. Answers only when that
// fails, with the exit status to end with, 2, after one line that says why: no display, the
// window program cannot be found, or it cannot be started.
int LaunchWindow(char** argv);

} // namespace tarvel::app
