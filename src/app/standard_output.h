#pragma once
// Standard output written straight to its descriptor, so that a failed write is noticed and its
// reason kept: a full disk, a pipe whose reader has gone (SIGPIPE is ignored, see
// ignored_signals.h), a descriptor that was never open. The first failure is kept; what is
// written after it is dropped. Nothing is written anywhere else.

#include <array>
#include <ostream>
#include <streambuf>
#include <unistd.h>

namespace tarvel::app {

class DescriptorBuffer final : public std::streambuf {
public:
    explicit DescriptorBuffer(int fd);
    DescriptorBuffer(const DescriptorBuffer&) = delete;
    DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;

    // The errno of the first write that failed, or 0.
    [[nodiscard]] int error() const { return error_; }
    [[nodiscard]] int fd() const { return fd_; }

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    // Writes out what is buffered; false once a write has failed.
    bool Drain();

    int fd_;
    int error_ = 0;
    std::array<char, 8192> buffer_{};
};

class StandardOutput {
public:
    explicit StandardOutput(int fd = STDOUT_FILENO) : buffer_(fd), stream_(&buffer_) {}

    [[nodiscard]] std::ostream& stream() { return stream_; }

    // Writes out what is buffered and closes the descriptor. Answers the errno of the first write
    // that failed, or of the close (where a file system may report a late write error), or 0.
    [[nodiscard]] int Close();

private:
    DescriptorBuffer buffer_;
    std::ostream stream_;
};

} // namespace tarvel::app
