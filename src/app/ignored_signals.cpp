#include "app/ignored_signals.h"

#include <csignal>
#include <cstdlib>

namespace tarvel::app {

bool IgnoreBrokenPipeSignal() {
    return std::signal(SIGPIPE, SIG_IGN) == SIG_IGN;
}

void EndByBrokenPipe() {
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    sigprocmask(SIG_UNBLOCK, &pipe_only, nullptr);
    std::raise(SIGPIPE);
    std::_Exit(128 + SIGPIPE); // blocked by the parent: the status the shell would show
}

} // namespace tarvel::app
