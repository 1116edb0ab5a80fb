// The stop signals' POSIX part: a handler for SIGINT, SIGTERM and SIGHUP, and the end by a
// signal.

#include "app/stop_signal_record.h"
#include "app/stop_signals.h"

#include <cstdlib>
#include <pthread.h>

namespace tarvel::app {
namespace {

constexpr std::array<int, 3> kStopSignals = {SIGINT, SIGTERM, SIGHUP};

void OnStopSignal(int signal) {
    RecordStopSignal(signal);
}

} // namespace

StopSignals::StopSignals() {
    ForgetStopSignal();
    struct sigaction record {};
    record.sa_handler = OnStopSignal;
    sigemptyset(&record.sa_mask);
    // Reads and writes go on where they were; the run looks at the record after every block.
    record.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
        Previous& previous = previous_[i];
        previous.signal = kStopSignals[i];
        if (sigaction(previous.signal, nullptr, &previous.action) != 0 ||
            previous.action.sa_handler == SIG_IGN) {
            continue;
        }
        previous.replaced = sigaction(previous.signal, &record, nullptr) == 0;
    }
}

StopSignals::~StopSignals() {
    for (const Previous& previous : previous_) {
        if (previous.replaced) {
            sigaction(previous.signal, &previous.action, nullptr);
        }
    }
}

void EndBySignal(int signal) {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal, &default_action, nullptr);
    sigset_t only{};
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    // Only if the signal's default action does not end a process.
    std::_Exit(128 + signal);
}

} // namespace tarvel::app
