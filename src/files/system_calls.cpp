/*
 * Forwards each call to the kernel through the C library and hands its result back unchanged, with
 * errno left as the call set it. The methods neither retry nor keep state, so a short count or an
 * EINTR reaches the caller; that is why WalkTree wraps its open in RetryInterrupted and
 * ReadEntries loops on EINTR. A descriptor handed out here is the caller's to close, as UniqueFd
 * does.
 */
#include "files/system_calls.h"

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace tarvel::files {

int PosixSystemCalls::Open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}
int PosixSystemCalls::Openat(int dir_fd, const char* path, int flags, mode_t mode) {
    return ::openat(dir_fd, path, flags, mode);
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
int PosixSystemCalls::Fstat(int fd, struct stat* status) {
    return ::fstat(fd, status);
}
int PosixSystemCalls::Stat(const char* path, struct stat* status) {
    return ::stat(path, status);
}
int PosixSystemCalls::Fstatat(int dir_fd, const char* path, struct stat* status, int flags) {
    return ::fstatat(dir_fd, path, status, flags);
}
int PosixSystemCalls::Faccessat(int dir_fd, const char* path, int mode, int flags) {
    return ::faccessat(dir_fd, path, mode, flags);
}
int PosixSystemCalls::Linkat(int old_dir_fd, const char* old_path, int new_dir_fd,
                             const char* new_path, int flags) {
    return ::linkat(old_dir_fd, old_path, new_dir_fd, new_path, flags);
}
// Replaces a file already at new_path in one step, where Linkat would fail with EEXIST.
int PosixSystemCalls::Renameat(int old_dir_fd, const char* old_path, int new_dir_fd,
                               const char* new_path) {
    return ::renameat(old_dir_fd, old_path, new_dir_fd, new_path);
}
int PosixSystemCalls::Unlinkat(int dir_fd, const char* path, int flags) {
    return ::unlinkat(dir_fd, path, flags);
}

// Offset 0 with length 0 means from the start through to the end of the file. WAIT_AFTER makes the
// call block; with WRITE alone it could return while pages are still on their way.
int PosixSystemCalls::WriteBack(int fd) {
    return ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
}

// Without KEEP_SIZE an empty file given a length of 4096 would read as 4096 zero bytes; with it
// the size stays 0.
int PosixSystemCalls::Preallocate(int fd, off_t length) {
    return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length);
}
int PosixSystemCalls::Truncate(int fd, off_t length) {
    return ::ftruncate(fd, length);
}

ssize_t PosixSystemCalls::Read(int fd, void* buffer, std::size_t count) {
    return ::read(fd, buffer, count);
}
ssize_t PosixSystemCalls::Write(int fd, const void* buffer, std::size_t count) {
    return ::write(fd, buffer, count);
}
// Success is the capacity the kernel settled on, not 0: with 4 KiB pages, asking for 100000 gives
// 131072. Only a negative answer means failure.
int PosixSystemCalls::SetPipeSize(int fd, int bytes) {
    return ::fcntl(fd, F_SETPIPE_SZ, bytes);
}
int PosixSystemCalls::Fchown(int fd, uid_t owner, gid_t group) {
    return ::fchown(fd, owner, group);
}
int PosixSystemCalls::Fchmod(int fd, mode_t mode) {
    return ::fchmod(fd, mode);
}
int PosixSystemCalls::Futimens(int fd, const struct timespec times[2]) {
    return ::futimens(fd, times);
}
ssize_t PosixSystemCalls::Readlinkat(int dir_fd, const char* path, char* buffer, std::size_t size) {
    return ::readlinkat(dir_fd, path, buffer, size);
}
ssize_t PosixSystemCalls::Flistxattr(int fd, char* list, std::size_t size) {
    return ::flistxattr(fd, list, size);
}
ssize_t PosixSystemCalls::Fgetxattr(int fd, const char* name, void* value, std::size_t size) {
    return ::fgetxattr(fd, name, value, size);
}
int PosixSystemCalls::Fsetxattr(int fd, const char* name, const void* value, std::size_t size,
                                int flags) {
    return ::fsetxattr(fd, name, value, size, flags);
}
int PosixSystemCalls::Fremovexattr(int fd, const char* name) {
    return ::fremovexattr(fd, name);
}
// The kernel stores an int here, although the request number is defined with long.
int PosixSystemCalls::FileFlags(int fd, int* flags) {
    return ::ioctl(fd, FS_IOC_GETFLAGS, flags);
}
int PosixSystemCalls::SyncData(int fd) {
    return ::fdatasync(fd);
}
int PosixSystemCalls::SyncAll(int fd) {
    return ::fsync(fd);
}
int PosixSystemCalls::SyncFileSystem(int fd) {
    return ::syncfs(fd);
}
int PosixSystemCalls::Mkdirat(int dir_fd, const char* path, mode_t mode) {
    return ::mkdirat(dir_fd, path, mode);
}
// Answers a count of bytes, not of entries: records vary in length, and ReadEntries steps by
// d_reclen. The folder's position moves on, so the next call continues from there.
ssize_t PosixSystemCalls::ReadFolderEntries(int fd, void* buffer, std::size_t size) {
    return ::getdents64(fd, buffer, size);
}

} // namespace tarvel::files
