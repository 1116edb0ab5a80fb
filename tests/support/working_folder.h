#pragma once
// The test process's working folder changed for a while, and a folder deeper than any path the
// system opens (PATH_MAX), made one step at a time relative to the folder before it. POSIX
// only; a failure throws, as TempFolder's do.

#include <cstddef>
#include <string>

namespace tarvel::testing {

// The folder open at folder_fd is the working folder until this goes; then the one before is.
class WorkingFolderChange {
public:
    explicit WorkingFolderChange(int folder_fd);
    ~WorkingFolderChange();
    WorkingFolderChange(const WorkingFolderChange&) = delete;
    WorkingFolderChange& operator=(const WorkingFolderChange&) = delete;

private:
    int previous_fd_;
};

// A chain of folders in base whose absolute path is longer than PATH_MAX; the deepest is held
// open. The chain is removed with base.
class DeepFolder {
public:
    explicit DeepFolder(const std::string& base);
    ~DeepFolder();
    DeepFolder(const DeepFolder&) = delete;
    DeepFolder& operator=(const DeepFolder&) = delete;

    [[nodiscard]] int fd() const { return fd_; }
    // The length of the deepest folder's absolute path.
    [[nodiscard]] std::size_t path_length() const { return path_length_; }

private:
    int fd_ = -1;
    std::size_t path_length_ = 0;
};

} // namespace tarvel::testing
