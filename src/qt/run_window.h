#pragma once
// Window mode: the Qt application, the real window and the services behind the form.

namespace tarvel::qt {

// Answers the exit status. Without a display it says so in one line and answers 2.
int RunWindow(int argc, char** argv);

} // namespace tarvel::qt
