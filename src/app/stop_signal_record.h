#pragma once
// The record of the first stop signal, kept by stop_signals.cpp for each system's handler
// (stop_signals_posix.cpp, windows/stop_signals.cpp). Both may be called from a signal handler
// or a thread of the system's own.

namespace tarvel::app {

// Keeps signal unless a signal came before it.
void RecordStopSignal(int signal);

// Forgets any signal recorded before.
void ForgetStopSignal();

} // namespace tarvel::app
