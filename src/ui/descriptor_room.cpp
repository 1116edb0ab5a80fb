#include "ui/descriptor_room.h"

#include <algorithm>
#include <climits>

#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#endif

namespace tarvel::ui {

std::int64_t FreeDescriptors(std::int64_t most) {
#ifdef _WIN32
    return most;
#else
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return most;
    }
    // A new descriptor takes the lowest free number below the limit: the free numbers there are
    // the room. Each number is asked about (past the seam: this opens nothing, and no test needs
    // it to fail) until enough are found free; a process holds few, so this is quick.
    const auto end = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, INT_MAX));
    std::int64_t free = 0;
    for (int fd = 0; fd < end && free < most; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            ++free;
        }
    }
    return free;
#endif
}

int JobsThatFit(int asked, std::int64_t free) {
    const std::int64_t room = free - kSpareDescriptors;
    if (asked <= 1 || room < DescriptorsOfJobs(2)) {
        return 1;
    }
    const std::int64_t fit = 1 + (room - kFirstJobDescriptors) / kFurtherJobDescriptors;
    return static_cast<int>(std::min<std::int64_t>(asked, fit));
}

std::int64_t KeptFoldersThatFit(int jobs, std::int64_t free) {
    const std::int64_t room = free - kSpareDescriptors - DescriptorsOfJobs(jobs) - jobs;
    return 1 + std::clamp<std::int64_t>(room / std::max(jobs, 1), 0, kMostKeptFolders - 1);
}

} // namespace tarvel::ui
