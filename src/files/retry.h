#pragma once
// A system call interrupted by a signal before it did anything is simply made again: EINTR is
// the kernel's normal behaviour, never a failure to report.

#include <cerrno>

namespace tarvel::files {

// Calls call() until it answers anything but -1 with errno EINTR, and answers that.
template <typename Call> auto RetryInterrupted(Call call) {
    for (;;) {
        const auto answer = call();
        if (answer != -1 || errno != EINTR) {
            return answer;
        }
    }
}

} // namespace tarvel::files
