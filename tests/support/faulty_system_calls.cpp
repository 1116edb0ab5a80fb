#include "support/faulty_system_calls.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <thread>

namespace tarvel::testing {

int FaultySystemCalls::count(Call call) const {
    const std::lock_guard lock(mutex_);
    const auto found = counts_.find(call);
    return found == counts_.end() ? 0 : found->second;
}

void FaultySystemCalls::CountPageMismatch(const void* buffer, off_t offset) {
    constexpr std::uintptr_t kPage = 4096;
    const auto address = reinterpret_cast<std::uintptr_t>(buffer);
    if ((address - static_cast<std::uintptr_t>(offset)) % kPage != 0) {
        ++page_mismatched_;
    }
}

bool FaultySystemCalls::Strikes(Call call, const std::string& path) {
    ++counts_[call];
    if (interrupt_ && (call == Call::kOpen || call == Call::kPread || call == Call::kPwrite)) {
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
        if (++armed->seen >= armed->fault.nth) {
            errno = armed->fault.errno_value;
            if (!armed->fault.every) {
                faults_.erase(armed);
            }
            return true;
        }
    }
    return false;
}

std::string FaultySystemCalls::PathOf(int fd) const {
    const auto found = paths_.find(fd);
    return found == paths_.end() ? std::string{} : found->second;
}

int FaultySystemCalls::Open(const char* path, int flags, mode_t mode) {
    const std::lock_guard lock(mutex_);
    if (Strikes(Call::kOpen, path)) {
        return -1;
    }
    const int fd = real_.Open(path, flags, mode);
    if (fd >= 0) {
        paths_[fd] = path;
    }
    return fd;
}

int FaultySystemCalls::Close(int fd) {
    const std::lock_guard lock(mutex_);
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
    std::this_thread::sleep_for(std::chrono::milliseconds(slow_reads_ms_.load()));
    const std::lock_guard lock(mutex_);
    if (Strikes(Call::kPread, PathOf(fd))) {
        return -1;
    }
    largest_read_ = std::max(largest_read_, count);
    CountPageMismatch(buffer, offset);
    return real_.Pread(fd, buffer, count, offset);
}

ssize_t FaultySystemCalls::Pwrite(int fd, const void* buffer, std::size_t count, off_t offset) {
    std::this_thread::sleep_for(std::chrono::milliseconds(slow_writes_ms_.load()));
    const std::lock_guard lock(mutex_);
    if (Strikes(Call::kPwrite, PathOf(fd))) {
        return -1;
    }
    largest_write_ = std::max(largest_write_, count);
    CountPageMismatch(buffer, offset);
    if (write_limit_ > 0) {
        count = std::min(count, write_limit_);
    }
    return real_.Pwrite(fd, buffer, count, offset);
}

int FaultySystemCalls::Ftruncate(int fd, off_t length) {
    const std::lock_guard lock(mutex_);
    if (Strikes(Call::kFtruncate, PathOf(fd))) {
        return -1;
    }
    return real_.Ftruncate(fd, length);
}

int FaultySystemCalls::Fchmod(int fd, mode_t mode) {
    const std::lock_guard lock(mutex_);
    if (Strikes(Call::kFchmod, PathOf(fd))) {
        return -1;
    }
    return real_.Fchmod(fd, mode);
}

int FaultySystemCalls::Fstat(int fd, struct stat* status) {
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

int FaultySystemCalls::Unlink(const char* path) {
    const std::lock_guard lock(mutex_);
    if (Strikes(Call::kUnlink, path)) {
        return -1;
    }
    return real_.Unlink(path);
}

} // namespace tarvel::testing
