/*
 * Stands between the code under test and the real system calls, to fail, delay, shorten or count
 * them. A wrapper names the file concerned, asks Strikes whether this attempt fails, and otherwise
 * forwards to real_; a struck call returns -1 with errno set, as the system would. Paths of
 * descriptors are remembered when they are opened, so that faults can be aimed by a part of the
 * path. The bookkeeping is shared by all threads under mutex_. Some wrappers first give
 * RunActionBefore its chance, which has to happen before they take that mutex.
 */
#include "support/faulty_system_calls.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <thread>

namespace tarvel::testing {

// Counts attempts, not successes: those struck by a fault or interrupted are included. A call
// never made answers 0.
int FaultySystemCalls::count(Call call) const {
    const std::lock_guard lock(mutex_);
    const auto found = counts_.find(call);
    return found == counts_.end() ? 0 : found->second;
}

// Counts transfers whose buffer address and file offset differ in their position within a
// 4096-byte page. A buffer at 0x5200 matches offset 0x1200, as the difference 0x4000 is a multiple
// of 4096; with offset 0 the remainder is 512 and it counts. An offset larger than the address
// wraps around, which leaves the remainder right because 4096 divides the range of the type. The
// caller holds mutex_.
void FaultySystemCalls::CountPageMismatch(const void* buffer, off_t offset) {
    constexpr std::uintptr_t kPage = 4096;
    const auto address = reinterpret_cast<std::uintptr_t>(buffer);
    if ((address - static_cast<std::uintptr_t>(offset)) % kPage != 0) {
        ++page_mismatched_;
    }
}

void FaultySystemCalls::BeforeCall(Call call, int nth, std::function<void()> action,
                                   std::string path_part) {
    const std::lock_guard lock(mutex_);
    // There is room for one action only: arming another discards one that has not run yet. It is
    // reached only through wrappers that call RunActionBefore; Open and Openat, for example, do
    // not.
    action_ = Action{call, nth, std::move(action), std::move(path_part)};
}

void FaultySystemCalls::RunActionBefore(Call call, const std::string& path) {
    std::function<void()> run;
    {
        const std::lock_guard lock(mutex_);
        // The order of the tests matters: seen grows only when both the call and the path match.
        // With nth = 2 the first match returns here and the second goes on to run the action.
        if (!action_ || action_->call != call ||
            path.find(action_->path_part) == std::string::npos || ++action_->seen < action_->nth) {
            return;
        }
        // Disarmed before it runs, so it happens once and may itself arm a successor.
        run = std::move(action_->run);
        action_.reset();
    }
    // The mutex is released by now, so the action can make calls through this same object.
    run();
}

// Decides whether this attempt fails, and sets errno if so. The caller holds mutex_ and must
// return -1 on true. Interruptions are decided before the armed faults.
bool FaultySystemCalls::Strikes(Call call, const std::string& path) {
    ++counts_[call];
    const bool may_be_interrupted = call == Call::kOpen || call == Call::kOpenat ||
                                    call == Call::kPread || call == Call::kPwrite ||
                                    call == Call::kLinkat || call == Call::kRenameat ||
                                    call == Call::kRead || call == Call::kWrite;
    if (interrupt_ && may_be_interrupted) {
        // Every other attempt is interrupted: the first gets EINTR and its retry goes through, so
        // a caller that retries makes progress. The flag is shared by all the calls listed above,
        // not kept for each. An interrupted attempt does not advance the faults below, though it
        // has been counted.
        interrupted_last_ = !interrupted_last_;
        if (interrupted_last_) {
            errno = EINTR;
            return true;
        }
    }
    for (auto armed = faults_.begin(); armed != faults_.end(); ++armed) {
        if (armed->fault.call != call || path.find(armed->fault.path_part) == std::string::npos) {
            continue;
        }
        // A fault with nth = 3 lets two matching attempts pass and strikes the third. One marked
        // every stays armed with seen past nth, so it strikes each later match too. Faults are
        // tried in order, and those after the one that strikes do not see this attempt.
        if (++armed->seen >= armed->fault.nth) {
            errno = armed->fault.errno_value;
            if (!armed->fault.every) {
                // Erasing ends the use of armed: the errno value is read before it, and the loop
                // must not go on after it.
                faults_.erase(armed);
            }
            return true;
        }
    }
    return false;
}

// For wrappers that need the path before they hold mutex_, to pass it to RunActionBefore. Once the
// mutex is held, PathOf is the one to use.
std::string FaultySystemCalls::PathOfLocked(int fd) const {
    const std::lock_guard lock(mutex_);
    return PathOf(fd);
}

std::string FaultySystemCalls::PathAtLocked(int dir_fd, const char* path) const {
    const std::lock_guard lock(mutex_);
    return PathAt(dir_fd, path);
}

// Empty for a descriptor that was not opened through Open or Openat here. The caller holds mutex_.
std::string FaultySystemCalls::PathOf(int fd) const {
    const auto found = paths_.find(fd);
    return found == paths_.end() ? std::string{} : found->second;
}

// Joins a name to the remembered path of its folder: "a.txt" in a folder opened as "/src" gives
// "/src/a.txt", and in "/" it gives "/a.txt" with a single slash. The result serves for matching
// only; the real call still gets the original arguments. The caller holds mutex_.
std::string FaultySystemCalls::PathAt(int dir_fd, const char* path) const {
    if (dir_fd == AT_FDCWD || path[0] == '/') {
        return path;
    }
    std::string folder = PathOf(dir_fd);
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder + path;
}

int FaultySystemCalls::Open(const char* path, int flags, mode_t mode) {
    const std::lock_guard lock(mutex_);
    if (Strikes(Call::kOpen, path)) {
        return -1;
    }
    const int fd = real_.Open(path, flags, mode);
    if (fd >= 0) {
        // Recorded under the same lock as the open itself, because the system reuses descriptor
        // numbers and another thread's Close of this number must not come in between.
        paths_[fd] = path;
    }
    return fd;
}

int FaultySystemCalls::Close(int fd) {
    const std::lock_guard lock(mutex_);
    // Looked up before the entry is erased, since Strikes needs the path after the descriptor is
    // gone.
    const std::string path = PathOf(fd);
    paths_.erase(fd);
    const int closed = real_.Close(fd);
    // Like Linux, a failed close has released the descriptor all the same.
    if (Strikes(Call::kClose, path)) {
        return -1;
    }
    return closed;
}

ssize_t FaultySystemCalls::Pread(int fd, void* buffer, std::size_t count, off_t offset) {
    RunActionBefore(Call::kPread, PathOfLocked(fd));
    // Slept without the mutex, so a slow read does not hold up the calls of other threads. An
    // attempt that is then struck has waited too.
    std::this_thread::sleep_for(std::chrono::milliseconds(slow_reads_ms_.load()));
    const std::lock_guard lock(mutex_);
    if (Strikes(Call::kPread, PathOf(fd))) {
        return -1;
    }
    // The size asked for, whatever the real read returns; struck attempts leave it alone.
    largest_read_ = std::max(largest_read_, count);
    CountPageMismatch(buffer, offset);
    return real_.Pread(fd, buffer, count, offset);
}

ssize_t FaultySystemCalls::Pwrite(int fd, const void* buffer, std::size_t count, off_t offset) {
    RunActionBefore(Call::kPwrite, PathOfLocked(fd));
    std::this_thread::sleep_for(std::chrono::milliseconds(slow_writes_ms_.load()));
    const std::lock_guard lock(mutex_);
    if (Strikes(Call::kPwrite, PathOf(fd))) {
        return -1;
    }
    largest_write_ = std::max(largest_write_, count);
    CountPageMismatch(buffer, offset);
    if (write_limit_ > 0) {
        // Forces short writes: with a limit of 100, a request for 4096 bytes writes at most 100,
        // and the caller has to continue from there. The largest write above is noted before this
        // cut.
        count = std::min(count, write_limit_);
    }
    return real_.Pwrite(fd, buffer, count, offset);
}

int FaultySystemCalls::Fstat(int fd, struct stat* status) {
    RunActionBefore(Call::kFstat, PathOfLocked(fd));
    const std::lock_guard lock(mutex_);
    if (Strikes(Call::kFstat, PathOf(fd))) {
        return -1;
    }
    return real_.Fstat(fd, status);
}

int FaultySystemCalls::Stat(const char* path, struct stat* status) {
    const std::lock_guard lock(mutex_);
    if (Strikes(Call::kStat, path)) {
        return -1;
    }
    return real_.Stat(path, status);
}

int FaultySystemCalls::Openat(int dir_fd, const char* path, int flags, mode_t mode) {
    const std::lock_guard lock(mutex_);
    const std::string seen = PathAt(dir_fd, path);
    if (Strikes(Call::kOpenat, seen)) {
        return -1;
    }
    const int fd = real_.Openat(dir_fd, path, flags, mode);
    if (fd >= 0) {
        // Storing the joined path lets names build up level by level: "sub" opened in "/src" is
        // remembered as "/src/sub", and a file opened in it gets that prefix.
        paths_[fd] = seen;
    }
    return fd;
}

int FaultySystemCalls::Fstatat(int dir_fd, const char* path, struct stat* status, int flags) {
    RunActionBefore(Call::kFstatat, PathAtLocked(dir_fd, path));
    const std::lock_guard lock(mutex_);
    if (Strikes(Call::kFstatat, PathAt(dir_fd, path))) {
        return -1;
    }
    return real_.Fstatat(dir_fd, path, status, flags);
}

int FaultySystemCalls::Faccessat(int dir_fd, const char* path, int mode, int flags) {
    const std::lock_guard lock(mutex_);
    if (Strikes(Call::kFaccessat, PathAt(dir_fd, path))) {
        return -1;
    }
    return real_.Faccessat(dir_fd, path, mode, flags);
}

int FaultySystemCalls::Linkat(int old_dir_fd, const char* old_path, int new_dir_fd,
                              const char* new_path, int flags) {
    // Matched by the new name, for actions and faults alike; the old name plays no part. Renameat
    // does the same.
    RunActionBefore(Call::kLinkat, PathAtLocked(new_dir_fd, new_path));
    const std::lock_guard lock(mutex_);
    if (Strikes(Call::kLinkat, PathAt(new_dir_fd, new_path))) {
        return -1;
    }
    return real_.Linkat(old_dir_fd, old_path, new_dir_fd, new_path, flags);
}

int FaultySystemCalls::Renameat(int old_dir_fd, const char* old_path, int new_dir_fd,
                                const char* new_path) {
    RunActionBefore(Call::kRenameat, PathAtLocked(new_dir_fd, new_path));
    const std::lock_guard lock(mutex_);
    if (Strikes(Call::kRenameat, PathAt(new_dir_fd, new_path))) {
        return -1;
    }
    return real_.Renameat(old_dir_fd, old_path, new_dir_fd, new_path);
}

int FaultySystemCalls::Unlinkat(int dir_fd, const char* path, int flags) {
    const std::lock_guard lock(mutex_);
    if (Strikes(Call::kUnlinkat, PathAt(dir_fd, path))) {
        return -1;
    }
    return real_.Unlinkat(dir_fd, path, flags);
}

int FaultySystemCalls::WriteBack(int fd) {
    const std::lock_guard lock(mutex_);
    if (Strikes(Call::kWriteBack, PathOf(fd))) {
        return -1;
    }
    return real_.WriteBack(fd);
}

int FaultySystemCalls::Preallocate(int fd, off_t length) {
    const std::lock_guard lock(mutex_);
    if (Strikes(Call::kPreallocate, PathOf(fd))) {
        return -1;
    }
    return real_.Preallocate(fd, length);
}

int FaultySystemCalls::Truncate(int fd, off_t length) {
    const std::lock_guard lock(mutex_);
    if (Strikes(Call::kTruncate, PathOf(fd))) {
        return -1;
    }
    return real_.Truncate(fd, length);
}

// A stream's descriptor was not opened here: it is known by its number ("fd 0").
ssize_t FaultySystemCalls::Read(int fd, void* buffer, std::size_t count) {
    // Faults and actions match by substring here too, so "fd 1" also hits descriptor 10.
    RunActionBefore(Call::kRead, "fd " + std::to_string(fd));
    {
        const std::lock_guard lock(mutex_);
        if (Strikes(Call::kRead, "fd " + std::to_string(fd))) {
            return -1;
        }
    }
    // Called without the mutex: a read from a pipe can block until another thread writes, and that
    // thread's Write needs the mutex to get there.
    return real_.Read(fd, buffer, count);
}

ssize_t FaultySystemCalls::Write(int fd, const void* buffer, std::size_t count) {
    RunActionBefore(Call::kWrite, "fd " + std::to_string(fd));
    {
        const std::lock_guard lock(mutex_);
        if (Strikes(Call::kWrite, "fd " + std::to_string(fd))) {
            return -1;
        }
        if (write_limit_ > 0) {
            // Cut while the mutex is held; the real write comes after its release, as it may block
            // on a full pipe.
            count = std::min(count, write_limit_);
        }
    }
    return real_.Write(fd, buffer, count);
}

int FaultySystemCalls::SetPipeSize(int fd, int bytes) {
    const std::lock_guard lock(mutex_);
    if (Strikes(Call::kSetPipeSize, "fd " + std::to_string(fd))) {
        return -1;
    }
    return real_.SetPipeSize(fd, bytes);
}

int FaultySystemCalls::Fchown(int fd, uid_t owner, gid_t group) {
    const std::lock_guard lock(mutex_);
    if (Strikes(Call::kFchown, PathOf(fd))) {
        return -1;
    }
    return real_.Fchown(fd, owner, group);
}

int FaultySystemCalls::Fchmod(int fd, mode_t mode) {
    // The action comes before the mode changes, so it still finds the file with its old mode.
    RunActionBefore(Call::kFchmod, PathOfLocked(fd));
    const std::lock_guard lock(mutex_);
    if (Strikes(Call::kFchmod, PathOf(fd))) {
        return -1;
    }
    return real_.Fchmod(fd, mode);
}

int FaultySystemCalls::Futimens(int fd, const struct timespec times[2]) {
    RunActionBefore(Call::kFutimens, PathOfLocked(fd));
    const std::lock_guard lock(mutex_);
    if (Strikes(Call::kFutimens, PathOf(fd))) {
        return -1;
    }
    return real_.Futimens(fd, times);
}

ssize_t FaultySystemCalls::Readlinkat(int dir_fd, const char* path, char* buffer,
                                      std::size_t size) {
    const std::lock_guard lock(mutex_);
    if (Strikes(Call::kReadlinkat, PathAt(dir_fd, path))) {
        return -1;
    }
    return real_.Readlinkat(dir_fd, path, buffer, size);
}

// Asking for the needed size with size 0 and then fetching the list are two calls, and each
// advances the count and the faults.
ssize_t FaultySystemCalls::Flistxattr(int fd, char* list, std::size_t size) {
    const std::lock_guard lock(mutex_);
    if (Strikes(Call::kFlistxattr, PathOf(fd))) {
        return -1;
    }
    return real_.Flistxattr(fd, list, size);
}

ssize_t FaultySystemCalls::Fgetxattr(int fd, const char* name, void* value, std::size_t size) {
    const std::lock_guard lock(mutex_);
    if (Strikes(Call::kFgetxattr, PathOf(fd))) {
        return -1;
    }
    return real_.Fgetxattr(fd, name, value, size);
}

int FaultySystemCalls::Fsetxattr(int fd, const char* name, const void* value, std::size_t size,
                                 int flags) {
    const std::lock_guard lock(mutex_);
    if (Strikes(Call::kFsetxattr, PathOf(fd))) {
        return -1;
    }
    return real_.Fsetxattr(fd, name, value, size, flags);
}

int FaultySystemCalls::Fremovexattr(int fd, const char* name) {
    const std::lock_guard lock(mutex_);
    if (Strikes(Call::kFremovexattr, PathOf(fd))) {
        return -1;
    }
    return real_.Fremovexattr(fd, name);
}

int FaultySystemCalls::FileFlags(int fd, int* flags) {
    const std::lock_guard lock(mutex_);
    if (Strikes(Call::kFileFlags, PathOf(fd))) {
        return -1;
    }
    return real_.FileFlags(fd, flags);
}

int FaultySystemCalls::SyncData(int fd) {
    // Lets a test act when the data has been handed over but this sync has not begun. SyncAll
    // offers no such point.
    RunActionBefore(Call::kSyncData, PathOfLocked(fd));
    const std::lock_guard lock(mutex_);
    if (Strikes(Call::kSyncData, PathOf(fd))) {
        return -1;
    }
    return real_.SyncData(fd);
}

int FaultySystemCalls::SyncAll(int fd) {
    const std::lock_guard lock(mutex_);
    if (Strikes(Call::kSyncAll, PathOf(fd))) {
        return -1;
    }
    return real_.SyncAll(fd);
}

int FaultySystemCalls::SyncFileSystem(int fd) {
    RunActionBefore(Call::kSyncFileSystem, PathOfLocked(fd));
    const std::lock_guard lock(mutex_);
    if (Strikes(Call::kSyncFileSystem, PathOf(fd))) {
        return -1;
    }
    return real_.SyncFileSystem(fd);
}

// The new folder's path is not remembered here; that happens when the folder is opened.
int FaultySystemCalls::Mkdirat(int dir_fd, const char* path, mode_t mode) {
    const std::lock_guard lock(mutex_);
    if (Strikes(Call::kMkdirat, PathAt(dir_fd, path))) {
        return -1;
    }
    return real_.Mkdirat(dir_fd, path, mode);
}

ssize_t FaultySystemCalls::ReadFolderEntries(int fd, void* buffer, std::size_t size) {
    // Runs ahead of each batch of entries, so an action with nth = 2 can change the folder between
    // the first batch and the second.
    RunActionBefore(Call::kReadFolderEntries, PathOfLocked(fd));
    const std::lock_guard lock(mutex_);
    if (Strikes(Call::kReadFolderEntries, PathOf(fd))) {
        return -1;
    }
    return real_.ReadFolderEntries(fd, buffer, size);
}

} // namespace tarvel::testing
