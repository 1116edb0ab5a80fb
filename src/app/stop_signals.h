#pragma once
// The signals that stop batch mode: SIGINT, SIGTERM and SIGHUP. Their handler only records the
// first of them that came; the console desktop answers QuitRequested from that record, so the
// run stops at its next look, removes its unfinished output and says what it did. Then the
// process ends by that same signal, so that a parent shell sees it (exit status 128 + n). A
// signal that came second changes nothing. A signal that was ignored when the program started
// (nohup, a background job) stays ignored.

#include <array>
#include <csignal>
#include <string>

namespace tarvel::app {

class StopSignals {
public:
    // Forgets any signal recorded before and installs the handler.
    StopSignals();
    // Puts back the actions it found.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    struct Previous {
        int signal = 0;
        bool replaced = false;
#ifndef _WIN32 // Windows: a console control handler instead (windows/stop_signals.cpp)
        struct sigaction action {};
#endif
    };
    std::array<Previous, 3> previous_{};
};

// The first stop signal that came while StopSignals was installed, or 0.
[[nodiscard]] int ReceivedStopSignal();

// "SIGINT", "SIGTERM", "SIGHUP"; "signal 10" for any other.
[[nodiscard]] std::string SignalName(int signal);

// Ends the process by signal with the signal's default action.
[[noreturn]] void EndBySignal(int signal);

} // namespace tarvel::app
