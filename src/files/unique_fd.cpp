/*
 * Closes the held descriptor through the seam, clearing fd_ first so that a repeat does nothing.
 */
#include "files/unique_fd.h"

#include "files/system_calls.h"

#include <cerrno>

namespace tarvel::files {

int UniqueFd::Close() {
    if (fd_ < 0) {
        return 0;
    }
    if (calls_->Close(std::exchange(fd_, -1)) != 0 && errno != EINTR) {
        return errno;
    }
    return 0;
}

} // namespace tarvel::files
