/*
 * Sets a process-wide disposition, which programs started later inherit through exec.
 */
#include "files/file_size_limit.h"

#include <csignal>

namespace tarvel::files {

void IgnoreFileSizeLimitSignal() {
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace tarvel::files
