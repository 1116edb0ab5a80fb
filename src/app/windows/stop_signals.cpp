// The stop signals of Windows' console: Ctrl-C and Ctrl-Break, and the console closing or the
// user logging off, come to a control handler on a thread of their own. It only records the
// first of them, as the POSIX signal handler does; the run stops at its next look. When the
// console closes, Windows ends the process once the handler returns: an unfinished output is
// marked to vanish with its handle, so nothing of it stays.

#include "app/stop_signals.h"
#include "app/stop_signal_record.h"

#include <csignal>
#include <cstdlib>
#include <windows.h>

namespace tarvel::app {
namespace {

// SIGTERM stands for the console closing, a log-off and a shutdown.
constexpr int kEndSession = SIGTERM;

BOOL WINAPI OnControlEvent(DWORD event) {
    int signal = kEndSession;
    if (event == CTRL_C_EVENT) {
        signal = SIGINT;
    } else if (event == CTRL_BREAK_EVENT) {
        signal = SIGBREAK;
    }
    RecordStopSignal(signal);
    return TRUE;
}

} // namespace

StopSignals::StopSignals() {
    ForgetStopSignal();
    previous_[0].replaced = SetConsoleCtrlHandler(OnControlEvent, TRUE) != 0;
}

StopSignals::~StopSignals() {
    if (previous_[0].replaced) {
        SetConsoleCtrlHandler(OnControlEvent, FALSE);
    }
}

// Windows has no death by a signal: the exit status says which one stopped the run, 128 + n as
// a POSIX shell reports it (130 for Ctrl-C, 149 for Ctrl-Break).
void EndBySignal(int signal) {
    std::_Exit(128 + signal);
}

} // namespace tarvel::app
