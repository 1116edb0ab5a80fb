#pragma once
// Window mode starts the window program that lies beside this one, so that batch mode never
// loads the toolkit: it starts in a millisecond, not in twenty.

namespace tarvel::app {

// Whether a window can be shown here: a display, or a platform chosen by QT_QPA_PLATFORM.
[[nodiscard]] bool DisplayAvailable();

// Replaces this process by the window program with the same arguments. Answers only when that
// fails, with the exit status to end with; without a display it says so and answers 2.
int LaunchWindow(char** argv);

} // namespace tarvel::app
