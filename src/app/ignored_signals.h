#pragma once
// Signals whose default action would end the program in the middle of its work, set to be
// ignored so that the system call that caused them fails instead, with an errno that the program
// reports like any other failure.

namespace tarvel::app {

// A write to a pipe whose reader has gone fails with EPIPE, so that batch mode still finishes
// its outputs and reports its failures on standard error.
// Answers whether SIGPIPE was ignored already when the program started (as a parent may ask):
// then a reader's going stays a failure like any other.
bool IgnoreBrokenPipeSignal();

// Once the outputs are safe: ends the program by SIGPIPE, as cat or any filter ends when its
// reader has gone (the shell sees status 141), rather than with a complaint about a reader that
// left on purpose (`tarvel dos2unix < f | head -1`).
[[noreturn]] void EndByBrokenPipe();

} // namespace tarvel::app
