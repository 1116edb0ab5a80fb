#pragma once
// The one owner of a file descriptor: move-only, closed through the system-call seam by Close(),
// which reports the kernel's answer, or quietly by the destructor. Every file, folder and
// temporary of the file layer is held in one, so no path forgets a close.

#include <utility>

namespace tarvel::files {

class SystemCalls;

class UniqueFd {
public:
    UniqueFd() = default;
    // Takes fd, which may be -1 (nothing held).
    UniqueFd(SystemCalls& calls, int fd) : calls_(&calls), fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : calls_(other.calls_), fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            (void)Close();
            calls_ = other.calls_;
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { (void)Close(); }

    [[nodiscard]] int get() const { return fd_; }
    [[nodiscard]] bool valid() const { return fd_ >= 0; }

    // Closes the descriptor; answers 0, or the errno of a failed close. Linux has released the
    // descriptor even then, so it is never closed twice; EINTR counts as closed.
    int Close();

private:
    SystemCalls* calls_ = nullptr;
    int fd_ = -1;
};

} // namespace tarvel::files
