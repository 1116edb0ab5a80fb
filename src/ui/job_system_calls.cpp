#include "ui/job_system_calls.h"

#ifndef _WIN32

#include "files/output_subfolders.h"
#include "ui/descriptor_share.h"

#include <cerrno>
#include <cstdint>

namespace tarvel::ui {

template <class OpenCall> int JobSystemCalls::OpenWhenThereIsRoom(OpenCall open) {
    bool tried_alone = false;
    for (;;) {
        const std::uint64_t before = share_.releases();
        const int fd = open();
        if (fd >= 0 || (errno != EMFILE && errno != ENFILE)) {
            return fd;
        }
        const int shortage = errno;
        // Closed here, they count as released: a job waiting for a descriptor goes on too.
        if (kept_ != nullptr && kept_->LetGoUnused()) {
            continue;
        }
        if (share_.WaitForRelease(before)) {
            continue;
        }
        // No job going on holds a descriptor it will close: the shortage is the process's, as
        // one file after the other. Once more, for a shortage that passed meanwhile (another
        // process's, for ENFILE); then the open fails with its reason.
        if (tried_alone) {
            errno = shortage;
            return -1;
        }
        tried_alone = true;
    }
}

int JobSystemCalls::Open(const char* path, int flags, mode_t mode) {
    return OpenWhenThereIsRoom([&] { return ForwardingSystemCalls::Open(path, flags, mode); });
}

int JobSystemCalls::Openat(int dir_fd, const char* path, int flags, mode_t mode) {
    return OpenWhenThereIsRoom(
        [&] { return ForwardingSystemCalls::Openat(dir_fd, path, flags, mode); });
}

int JobSystemCalls::Close(int fd) {
    const int closed = ForwardingSystemCalls::Close(fd);
    share_.Released(); // released even when the close reports a failure
    return closed;
}

} // namespace tarvel::ui

#endif
