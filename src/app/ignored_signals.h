#pragma once
// Signals whose default action would end the program in the middle of its work, set to be
// ignored so that the system call that caused them fails instead, with an errno that the program
// reports like any other failure.

namespace tarvel::app {

// A write beyond the file-size limit (ulimit -f) fails with EFBIG, "File too large", for that
// file alone, instead of killing the whole run. Both programs, tarvel and the window, call it.
void IgnoreFileSizeLimitSignal();

// A write to a pipe whose reader has gone fails with EPIPE, so that batch mode still reports its
// failures on standard error and ends with its exit status.
void IgnoreBrokenPipeSignal();

} // namespace tarvel::app
