#pragma once
// The one seam through which every file system call of the program passes, so that a test can
// make any of them fail (EINTR, ENOSPC, a short write) without touching the disk. The calls keep
// the POSIX conventions: -1 and errno on failure. PosixSystemCalls forwards to the kernel.

#include <cstddef>
#include <sys/stat.h>
#include <sys/types.h>

namespace tarvel::files {

class SystemCalls {
public:
    virtual ~SystemCalls() = default;

    virtual int Open(const char* path, int flags, mode_t mode) = 0;
    virtual int Close(int fd) = 0;
    virtual ssize_t Pread(int fd, void* buffer, std::size_t count, off_t offset) = 0;
    virtual ssize_t Pwrite(int fd, const void* buffer, std::size_t count, off_t offset) = 0;
    virtual int Ftruncate(int fd, off_t length) = 0;
    virtual int Fchmod(int fd, mode_t mode) = 0;
    virtual int Fstat(int fd, struct stat* status) = 0;
    virtual int Stat(const char* path, struct stat* status) = 0;
    virtual int Unlink(const char* path) = 0;
};

class PosixSystemCalls final : public SystemCalls {
public:
    int Open(const char* path, int flags, mode_t mode) override;
    int Close(int fd) override;
    ssize_t Pread(int fd, void* buffer, std::size_t count, off_t offset) override;
    ssize_t Pwrite(int fd, const void* buffer, std::size_t count, off_t offset) override;
    int Ftruncate(int fd, off_t length) override;
    int Fchmod(int fd, mode_t mode) override;
    int Fstat(int fd, struct stat* status) override;
    int Stat(const char* path, struct stat* status) override;
    int Unlink(const char* path) override;
};

} // namespace tarvel::files
