#pragma once
#ifdef _WIN32
// Windows has a seam of its own, over the Win32 API.
#include "files/windows/system_calls.h"
#else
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

    // path relative to the working folder, or to the folder open at dir_fd for the *at calls.
    virtual int Open(const char* path, int flags, mode_t mode) = 0;
    virtual int Openat(int dir_fd, const char* path, int flags, mode_t mode) = 0;
    virtual int Close(int fd) = 0;
    virtual ssize_t Pread(int fd, void* buffer, std::size_t count, off_t offset) = 0;
    virtual ssize_t Pwrite(int fd, const void* buffer, std::size_t count, off_t offset) = 0;
    virtual int Fstat(int fd, struct stat* status) = 0;
    virtual int Stat(const char* path, struct stat* status) = 0;
    virtual int Fstatat(int dir_fd, const char* path, struct stat* status, int flags) = 0;
    virtual int Faccessat(int dir_fd, const char* path, int mode, int flags) = 0;
    virtual int Linkat(int old_dir_fd, const char* old_path, int new_dir_fd, const char* new_path,
                       int flags) = 0;
    virtual int Renameat(int old_dir_fd, const char* old_path, int new_dir_fd,
                         const char* new_path) = 0;
    virtual int Unlinkat(int dir_fd, const char* path, int flags) = 0;
    // Writes the file's dirty pages to the disk and waits until they are written (the data
    // only, not the metadata that would make them durable: sync_file_range over the whole file).
    virtual int WriteBack(int fd) = 0;
    // Takes the disk room for the file's first length bytes at once, its size left as it is
    // (fallocate, FALLOC_FL_KEEP_SIZE); room past the end stays taken until a Truncate.
    virtual int Preallocate(int fd, off_t length) = 0;
    virtual int Truncate(int fd, off_t length) = 0;
    // For a stream (standard input and output of the filter), which has no positions.
    virtual ssize_t Read(int fd, void* buffer, std::size_t count) = 0;
    virtual ssize_t Write(int fd, const void* buffer, std::size_t count) = 0;
    // Makes a pipe hold this many bytes (F_SETPIPE_SZ), so that a stream moves in large steps;
    // fails on what is no pipe.
    virtual int SetPipeSize(int fd, int bytes) = 0;
    // For a file replaced in place: its temporary takes the original's owner, group and mode.
    virtual int Fchown(int fd, uid_t owner, gid_t group) = 0;
    virtual int Fchmod(int fd, mode_t mode) = 0;
    // Sets the open file's access time (times[0]) and modification time (times[1]), to the
    // nanosecond where the file system keeps it.
    virtual int Futimens(int fd, const struct timespec times[2]) = 0;
    // The text of the symbolic link at path, into buffer (no NUL added): its length, or -1 and
    // errno (EINVAL when what stands there is no link).
    virtual ssize_t Readlinkat(int dir_fd, const char* path, char* buffer, std::size_t size) = 0;
    // Extended attributes of an open file (POSIX ACLs among them, as system.posix_acl_access):
    // the names NUL-separated, a value, setting one and removing one. A size of 0 asks for the
    // size needed.
    virtual ssize_t Flistxattr(int fd, char* list, std::size_t size) = 0;
    virtual ssize_t Fgetxattr(int fd, const char* name, void* value, std::size_t size) = 0;
    virtual int Fsetxattr(int fd, const char* name, const void* value, std::size_t size,
                          int flags) = 0;
    virtual int Fremovexattr(int fd, const char* name) = 0;
    // The inode flags of an open file or folder (FS_IOC_GETFLAGS: append-only, immutable, ...).
    virtual int FileFlags(int fd, int* flags) = 0;
    // Makes what was written durable: the file's data (fdatasync), the file or folder whole
    // (fsync), or everything on the file system that holds fd (syncfs).
    virtual int SyncData(int fd) = 0;
    virtual int SyncAll(int fd) = 0;
    virtual int SyncFileSystem(int fd) = 0;
    // For walking a folder tree: a new folder at path (the umask applies), and the next entries
    // of the folder open at fd, as getdents64 gives them (0 at the end).
    virtual int Mkdirat(int dir_fd, const char* path, mode_t mode) = 0;
    virtual ssize_t ReadFolderEntries(int fd, void* buffer, std::size_t size) = 0;
};

class PosixSystemCalls final : public SystemCalls {
public:
    int Open(const char* path, int flags, mode_t mode) override;
    int Openat(int dir_fd, const char* path, int flags, mode_t mode) override;
    int Close(int fd) override;
    ssize_t Pread(int fd, void* buffer, std::size_t count, off_t offset) override;
    ssize_t Pwrite(int fd, const void* buffer, std::size_t count, off_t offset) override;
    int Fstat(int fd, struct stat* status) override;
    int Stat(const char* path, struct stat* status) override;
    int Fstatat(int dir_fd, const char* path, struct stat* status, int flags) override;
    int Faccessat(int dir_fd, const char* path, int mode, int flags) override;
    int Linkat(int old_dir_fd, const char* old_path, int new_dir_fd, const char* new_path,
               int flags) override;
    int Renameat(int old_dir_fd, const char* old_path, int new_dir_fd,
                 const char* new_path) override;
    int Unlinkat(int dir_fd, const char* path, int flags) override;
    int WriteBack(int fd) override;
    int Preallocate(int fd, off_t length) override;
    int Truncate(int fd, off_t length) override;
    ssize_t Read(int fd, void* buffer, std::size_t count) override;
    ssize_t Write(int fd, const void* buffer, std::size_t count) override;
    int SetPipeSize(int fd, int bytes) override;
    int Fchown(int fd, uid_t owner, gid_t group) override;
    int Fchmod(int fd, mode_t mode) override;
    int Futimens(int fd, const struct timespec times[2]) override;
    ssize_t Readlinkat(int dir_fd, const char* path, char* buffer, std::size_t size) override;
    ssize_t Flistxattr(int fd, char* list, std::size_t size) override;
    ssize_t Fgetxattr(int fd, const char* name, void* value, std::size_t size) override;
    int Fsetxattr(int fd, const char* name, const void* value, std::size_t size,
                  int flags) override;
    int Fremovexattr(int fd, const char* name) override;
    int FileFlags(int fd, int* flags) override;
    int SyncData(int fd) override;
    int SyncAll(int fd) override;
    int SyncFileSystem(int fd) override;
    int Mkdirat(int dir_fd, const char* path, mode_t mode) override;
    ssize_t ReadFolderEntries(int fd, void* buffer, std::size_t size) override;
};

} // namespace tarvel::files

#endif
