/*
 * Both classes work through folder descriptors instead of paths, which lets them handle folders
 * whose absolute path is too long to open.
 */
#include "support/working_folder.h"

#include <climits>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvel::testing {

WorkingFolderChange::WorkingFolderChange(int folder_fd)
    : previous_fd_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    // The old folder is opened before fchdir, while "." still names it.
    if (previous_fd_ < 0 || fchdir(folder_fd) != 0) {
        throw std::runtime_error("cannot change the working folder");
    }
}

WorkingFolderChange::~WorkingFolderChange() {
    (void)fchdir(previous_fd_);
    close(previous_fd_);
}

// path_length_ matches the absolute path only if base is absolute and has no trailing slash.
DeepFolder::DeepFolder(const std::string& base) : path_length_(base.size()) {
    const std::string step(200, 'd');
    fd_ = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Each step adds 201 characters: with a PATH_MAX of 4096, a base of 20 takes 21 steps and ends
    // at 4241.
    while (fd_ >= 0 && path_length_ <= PATH_MAX) {
        const int inner = mkdirat(fd_, step.c_str(), 0700) == 0
                              ? openat(fd_, step.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                              : -1;
        close(fd_);
        fd_ = inner;
        path_length_ += 1 + step.size();
    }
    if (fd_ < 0) {
        throw std::runtime_error("cannot make a deep folder in " + base);
    }
}

DeepFolder::~DeepFolder() {
    close(fd_);
}

} // namespace tarvel::testing
