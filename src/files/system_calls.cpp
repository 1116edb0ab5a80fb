#include "files/system_calls.h"

#include <fcntl.h>
#include <unistd.h>

namespace tarvel::files {

int PosixSystemCalls::Open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}
int PosixSystemCalls::Close(int fd) {
    return ::close(fd);
}
ssize_t PosixSystemCalls::Pread(int fd, void* buffer, std::size_t count, off_t offset) {
    return ::pread(fd, buffer, count, offset);
}
ssize_t PosixSystemCalls::Pwrite(int fd, const void* buffer, std::size_t count, off_t offset) {
    return ::pwrite(fd, buffer, count, offset);
}
int PosixSystemCalls::Ftruncate(int fd, off_t length) {
    return ::ftruncate(fd, length);
}
int PosixSystemCalls::Fchmod(int fd, mode_t mode) {
    return ::fchmod(fd, mode);
}
int PosixSystemCalls::Fstat(int fd, struct stat* status) {
    return ::fstat(fd, status);
}
int PosixSystemCalls::Stat(const char* path, struct stat* status) {
    return ::stat(path, status);
}
int PosixSystemCalls::Unlink(const char* path) {
    return ::unlink(path);
}

} // namespace tarvel::files
