#pragma once
// Real system calls with faults on request: the n-th call of a kind (optionally only on a path
// containing some text; a call relative to a folder descriptor is known by the folder's path, a
// slash and its own path, a link or rename by where it goes) fails with a chosen errno, calls
// that may meet a signal can be interrupted once each (EINTR),
// and writes can be cut short. Counts every call, so tests can say what the kernel saw. Safe to
// call from several threads: the output's background writer calls it too.

#include "files/system_calls.h"

#ifdef _WIN32
namespace tarvel::testing {
// Windows: the tests that only need real calls get them; its faults are made through
// tests/files/windows/faulty_windows_calls.h.
using FaultySystemCalls = files::WindowsSystemCalls;
} // namespace tarvel::testing
#else

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tarvel::testing {

enum class Call {
    kOpen,
    kOpenat,
    kClose,
    kPread,
    kPwrite,
    kFstat,
    kStat,
    kFstatat,
    kFaccessat,
    kLinkat,
    kRenameat,
    kUnlinkat,
    kWriteBack,
    kPreallocate,
    kTruncate,
    kFchown,
    kFchmod,
    kFutimens,
    kReadlinkat,
    kRead,
    kWrite,
    kSetPipeSize,
    kFlistxattr,
    kFgetxattr,
    kFsetxattr,
    kFremovexattr,
    kFileFlags,
    kSyncData,
    kSyncAll,
    kSyncFileSystem,
    kMkdirat,
    kReadFolderEntries,
};

struct Fault {
    Call call;
    int nth = 1; // the n-th matching call fails (1-based, counted from AddFault)
    int errno_value = EIO;
    std::string path_part; // empty: any path; else the call's path must contain it
    bool every = false;    // every matching call from the n-th on fails, not just one
};

class FaultySystemCalls final : public files::SystemCalls {
public:
    void AddFault(Fault fault) {
        const std::lock_guard lock(mutex_);
        faults_.push_back({std::move(fault), 0});
    }
    // Disarms every fault not yet struck, and the action of BeforeCall.
    void ClearFaults() {
        const std::lock_guard lock(mutex_);
        faults_.clear();
        action_.reset();
    }
    // Every open, openat, pread, pwrite, linkat, renameat, read and write fails once with EINTR
    // before it goes through.
    void InterruptEveryCall(bool on) { interrupt_ = on; }
    // Each pread (or pwrite) takes this much longer, as on a busy disk.
    void SlowReads(std::chrono::milliseconds each) { slow_reads_ms_ = each.count(); }
    void SlowWrites(std::chrono::milliseconds each) { slow_writes_ms_ = each.count(); }
    // Each pwrite (and write) writes at most this many bytes (0: no limit).
    void LimitWrites(std::size_t max_bytes) { write_limit_ = max_bytes; }

    // Runs action (outside the seam's lock, so that it may call the seam) just before the n-th
    // matching call from now goes through: another writer's step at a chosen moment of a
    // conversion, without a race. One action at a time.
    void BeforeCall(Call call, int nth, std::function<void()> action, std::string path_part = {});

    [[nodiscard]] int count(Call call) const;
    [[nodiscard]] std::size_t largest_write() const {
        const std::lock_guard lock(mutex_);
        return largest_write_;
    }
    [[nodiscard]] std::size_t largest_read() const {
        const std::lock_guard lock(mutex_);
        return largest_read_;
    }
    // Reads and writes whose memory lay at another offset within its page than the file
    // position it was read from or written to.
    [[nodiscard]] int page_mismatched_transfers() const {
        const std::lock_guard lock(mutex_);
        return page_mismatched_;
    }
    [[nodiscard]] int open_descriptors() const {
        const std::lock_guard lock(mutex_);
        return static_cast<int>(paths_.size());
    }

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

private:
    struct ArmedFault {
        Fault fault;
        int seen;
    };
    // True (errno set) when this call is to fail.
    bool Strikes(Call call, const std::string& path);
    // Runs the action of BeforeCall when this call is its n-th; takes the lock itself.
    void RunActionBefore(Call call, const std::string& path);
    std::string PathOf(int fd) const;
    // The same, taking the lock.
    std::string PathOfLocked(int fd) const;
    std::string PathAtLocked(int dir_fd, const char* path) const;
    // path as seen from the folder open at dir_fd.
    std::string PathAt(int dir_fd, const char* path) const;
    void CountPageMismatch(const void* buffer, off_t offset);

    mutable std::mutex mutex_;
    files::PosixSystemCalls real_;
    std::vector<ArmedFault> faults_;
    struct Action {
        Call call;
        int nth;
        std::function<void()> run;
        std::string path_part;
        int seen = 0;
    };
    std::optional<Action> action_;
    std::map<Call, int> counts_;
    std::map<int, std::string> paths_;
    bool interrupt_ = false;
    bool interrupted_last_ = false;
    std::size_t write_limit_ = 0;
    std::size_t largest_write_ = 0;
    std::size_t largest_read_ = 0;
    int page_mismatched_ = 0;
    std::atomic<std::int64_t> slow_reads_ms_{0};
    std::atomic<std::int64_t> slow_writes_ms_{0};
};

} // namespace tarvel::testing

#endif
