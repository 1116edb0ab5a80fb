/*
 * Passes each call to the SystemCalls object it was built on, with the same arguments, and returns
 * that object's result untouched. A subclass overrides the calls it wants to change and reaches
 * the plain behaviour through the base method, as next_ is private. The class is defined twice
 * under one name, for POSIX calls and for Windows ones, and _WIN32 picks one, so a subclass built
 * on both platforms needs overrides for each. Descriptors are those of the object behind, with no
 * translation here, so wrappers can be stacked.
 */
#pragma once
// System calls that go on to other system calls, for a class that changes a few of them and
// passes the rest through as they are.

#ifndef _WIN32

#include "files/system_calls.h"

namespace tarvel::ui {

// The calls are independent of one another: overriding Open does not affect Openat, and overriding
// Pread does not affect Read. A subclass that has to catch each way of opening or reading must
// override them all.
class ForwardingSystemCalls : public files::SystemCalls {
public:
    // Keeps a reference and owns nothing: next has to outlive this object, and destroying this
    // object closes no descriptor.
    explicit ForwardingSystemCalls(files::SystemCalls& next) : next_(next) {}

    // Nothing runs after the forwarded call, so an errno set by it is still there for the caller.
    int Open(const char* path, int flags, mode_t mode) override {
        return next_.Open(path, flags, mode);
    }
    // dir_fd goes on as it is, so it has to be one that next_ understands, such as the result of
    // an earlier Open through this object.
    int Openat(int dir_fd, const char* path, int flags, mode_t mode) override {
        return next_.Openat(dir_fd, path, flags, mode);
    }
    int Close(int fd) override { return next_.Close(fd); }
    // A short count comes back as it is: nothing here loops until count bytes are done, so that
    // stays with the caller.
    ssize_t Pread(int fd, void* buffer, std::size_t count, off_t offset) override {
        return next_.Pread(fd, buffer, count, offset);
    }
    ssize_t Pwrite(int fd, const void* buffer, std::size_t count, off_t offset) override {
        return next_.Pwrite(fd, buffer, count, offset);
    }
    // next_ gets the caller's own pointer and fills it directly; no copy of the status is kept
    // here.
    int Fstat(int fd, struct stat* status) override { return next_.Fstat(fd, status); }
    int Stat(const char* path, struct stat* status) override { return next_.Stat(path, status); }
    int Fstatat(int dir_fd, const char* path, struct stat* status, int flags) override {
        return next_.Fstatat(dir_fd, path, status, flags);
    }
    int Faccessat(int dir_fd, const char* path, int mode, int flags) override {
        return next_.Faccessat(dir_fd, path, mode, flags);
    }
    int Linkat(int old_dir_fd, const char* old_path, int new_dir_fd, const char* new_path,
               int flags) override {
        return next_.Linkat(old_dir_fd, old_path, new_dir_fd, new_path, flags);
    }
    int Renameat(int old_dir_fd, const char* old_path, int new_dir_fd,
                 const char* new_path) override {
        return next_.Renameat(old_dir_fd, old_path, new_dir_fd, new_path);
    }
    int Unlinkat(int dir_fd, const char* path, int flags) override {
        return next_.Unlinkat(dir_fd, path, flags);
    }
    int WriteBack(int fd) override { return next_.WriteBack(fd); }
    int Preallocate(int fd, off_t length) override { return next_.Preallocate(fd, length); }
    int Truncate(int fd, off_t length) override { return next_.Truncate(fd, length); }
    ssize_t Read(int fd, void* buffer, std::size_t count) override {
        return next_.Read(fd, buffer, count);
    }
    ssize_t Write(int fd, const void* buffer, std::size_t count) override {
        return next_.Write(fd, buffer, count);
    }
    int SetPipeSize(int fd, int bytes) override { return next_.SetPipeSize(fd, bytes); }
    int Fchown(int fd, uid_t owner, gid_t group) override { return next_.Fchown(fd, owner, group); }
    int Fchmod(int fd, mode_t mode) override { return next_.Fchmod(fd, mode); }
    // times is a pointer despite the [2], so the caller's array is handed on, not copied.
    int Futimens(int fd, const struct timespec times[2]) override {
        return next_.Futimens(fd, times);
    }
    ssize_t Readlinkat(int dir_fd, const char* path, char* buffer, std::size_t size) override {
        return next_.Readlinkat(dir_fd, path, buffer, size);
    }
    ssize_t Flistxattr(int fd, char* list, std::size_t size) override {
        return next_.Flistxattr(fd, list, size);
    }
    ssize_t Fgetxattr(int fd, const char* name, void* value, std::size_t size) override {
        return next_.Fgetxattr(fd, name, value, size);
    }
    int Fsetxattr(int fd, const char* name, const void* value, std::size_t size,
                  int flags) override {
        return next_.Fsetxattr(fd, name, value, size, flags);
    }
    int Fremovexattr(int fd, const char* name) override { return next_.Fremovexattr(fd, name); }
    int FileFlags(int fd, int* flags) override { return next_.FileFlags(fd, flags); }
    int SyncData(int fd) override { return next_.SyncData(fd); }
    int SyncAll(int fd) override { return next_.SyncAll(fd); }
    int SyncFileSystem(int fd) override { return next_.SyncFileSystem(fd); }
    int Mkdirat(int dir_fd, const char* path, mode_t mode) override {
        return next_.Mkdirat(dir_fd, path, mode);
    }
    // StoppableSystemCalls overrides this as well as the opens, so that a walk can also stop
    // between two reads of a folder that is already open.
    ssize_t ReadFolderEntries(int fd, void* buffer, std::size_t size) override {
        return next_.ReadFolderEntries(fd, buffer, size);
    }

private:
    // The only state, and a reference that cannot be reseated, so no lock is needed here; whether
    // calls may overlap on several threads depends on next_.
    files::SystemCalls& next_;
};

} // namespace tarvel::ui

#else

#include "files/windows/system_calls.h"

namespace tarvel::ui {

// Files are opened through OpenHandle and folders read through ListFolder, so a subclass
// intercepts these two where the POSIX one intercepts Open, Openat and ReadFolderEntries.
class ForwardingSystemCalls : public files::SystemCalls {
public:
    explicit ForwardingSystemCalls(files::SystemCalls& next) : next_(next) {}

    int OpenHandle(const std::wstring& path, std::uint32_t access, std::uint32_t share,
                   std::uint32_t disposition, std::uint32_t flags) override {
        return next_.OpenHandle(path, access, share, disposition, flags);
    }
    int Close(int fd) override { return next_.Close(fd); }
    ssize_t Pread(int fd, void* buffer, std::size_t count, off_t offset) override {
        return next_.Pread(fd, buffer, count, offset);
    }
    ssize_t Pwrite(int fd, const void* buffer, std::size_t count, off_t offset) override {
        return next_.Pwrite(fd, buffer, count, offset);
    }
    ssize_t Read(int fd, void* buffer, std::size_t count) override {
        return next_.Read(fd, buffer, count);
    }
    ssize_t Write(int fd, const void* buffer, std::size_t count) override {
        return next_.Write(fd, buffer, count);
    }
    int SetPipeSize(int fd, int bytes) override { return next_.SetPipeSize(fd, bytes); }
    int GetInformation(int fd, files::FileInformation* information) override {
        return next_.GetInformation(fd, information);
    }
    // Returns a HandleKind and not an int, so an override cannot refuse with -1 as
    // StoppableSystemCalls does in ListFolder.
    files::HandleKind Kind(int fd) override { return next_.Kind(fd); }
    int SetDeleteOnClose(int fd, bool remove) override {
        return next_.SetDeleteOnClose(fd, remove);
    }
    int RenameTo(int fd, const std::wstring& new_path, bool replace) override {
        return next_.RenameTo(fd, new_path, replace);
    }
    int SetAttributes(int fd, std::uint32_t attributes) override {
        return next_.SetAttributes(fd, attributes);
    }
    int SetTimes(int fd, std::int64_t accessed, std::int64_t modified) override {
        return next_.SetTimes(fd, accessed, modified);
    }
    int WriteBack(int fd) override { return next_.WriteBack(fd); }
    int GetBasicInformation(int fd, files::BasicInformation* basic) override {
        return next_.GetBasicInformation(fd, basic);
    }
    int SetBasicInformation(int fd, const files::BasicInformation& basic) override {
        return next_.SetBasicInformation(fd, basic);
    }
    // The vector is not cleared here: what becomes of bytes already in it is decided by next_.
    int GetSecurity(int fd, std::uint32_t what, std::vector<std::byte>* descriptor) override {
        return next_.GetSecurity(fd, what, descriptor);
    }
    int SetSecurity(int fd, std::uint32_t what, const std::vector<std::byte>& descriptor) override {
        return next_.SetSecurity(fd, what, descriptor);
    }
    int ListStreams(int fd, std::vector<files::StreamEntry>* streams) override {
        return next_.ListStreams(fd, streams);
    }
    int RemoveFile(const std::wstring& path) override { return next_.RemoveFile(path); }
    // An override that returns early, as the one in StoppableSystemCalls does, leaves records
    // untouched, so a caller has to check the result before using them.
    int ListFolder(int fd, std::vector<files::FolderRecord>* records) override {
        return next_.ListFolder(fd, records);
    }
    int CreateFolder(const std::wstring& path) override { return next_.CreateFolder(path); }
    int PathAttributes(const std::wstring& path, std::uint32_t* attributes) override {
        return next_.PathAttributes(path, attributes);
    }
    int FullPath(const std::wstring& path, std::wstring* full) override {
        return next_.FullPath(path, full);
    }
    int FinalPath(int fd, std::wstring* final_path) override {
        return next_.FinalPath(fd, final_path);
    }

private:
    // Being a reference, it keeps one object from being assigned to another, and the target stays
    // the same for the object's lifetime.
    files::SystemCalls& next_;
};

} // namespace tarvel::ui

#endif
