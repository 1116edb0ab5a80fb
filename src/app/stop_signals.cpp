// The part of the stop signals that every system shares: the record of the first that came and
// the signals' names. Installing the handler and ending the process are the system's
// (stop_signals_posix.cpp, windows/stop_signals.cpp).

#include "app/stop_signals.h"

#include "app/stop_signal_record.h"

#include <atomic>
#include <csignal>

namespace tarvel::app {
namespace {

// Lock-free, so that a handler may touch it; any thread of the run may take the signal.
std::atomic<int> received_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

} // namespace

void RecordStopSignal(int signal) {
    int none = 0;
    received_signal.compare_exchange_strong(none, signal);
}

void ForgetStopSignal() {
    received_signal = 0;
}

int ReceivedStopSignal() {
    return received_signal.load();
}

std::string SignalName(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
#ifdef SIGHUP
    case SIGHUP:
        return "SIGHUP";
#endif
#ifdef SIGBREAK // Windows: Ctrl-Break
    case SIGBREAK:
        return "SIGBREAK";
#endif
    default:
        return "signal " + std::to_string(signal);
    }
}

} // namespace tarvel::app
