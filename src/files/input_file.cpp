/*
 * Answers positioned reads from the read-ahead slots when they cover the request, otherwise from a
 * single window over the file that Fill moves and refills. window_pos_ and window_len_ describe
 * that window and count only bytes really read, so a failed refill leaves it consistent. The
 * reading ahead borrows the raw descriptor, so closing the file or assigning over it drops ahead_
 * first.
 */
#include "files/input_file.h"

#include "files/one_processor.h"
#include "files/read_ahead.h"
#include "files/retry.h"
#include "files/system_calls.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <utility>

namespace tarvel::files {

InputFile::InputFile(SystemCalls& calls, UniqueFd fd, std::string path, FileIdentity identity,
                     std::size_t buffer_size, std::int64_t size_at_open, FileAttributes attributes,
                     FileThreads threads)
    : calls_(&calls), fd_(std::move(fd)), path_(std::move(path)), identity_(identity),
      capacity_(buffer_size), size_at_open_(size_at_open), attributes_(attributes),
      threads_(threads), buffer_(buffer_size) {}

// ahead_ changes owner by pointer, so a running reader stays at its address while the InputFile
// around it moves.
InputFile::InputFile(InputFile&& other) noexcept
    : calls_(other.calls_), fd_(std::move(other.fd_)), path_(std::move(other.path_)),
      identity_(other.identity_), capacity_(other.capacity_), size_at_open_(other.size_at_open_),
      attributes_(other.attributes_), threads_(other.threads_), buffer_(std::move(other.buffer_)),
      while_waiting_(std::move(other.while_waiting_)), ahead_(std::move(other.ahead_)),
      window_pos_(other.window_pos_), window_len_(other.window_len_) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    // Without this test, assigning a file to itself would stop its own reader.
    if (this != &other) {
        ahead_.reset(); // stops the reading before the descriptor goes
        calls_ = other.calls_;
        fd_ = std::move(other.fd_);
        path_ = std::move(other.path_);
        identity_ = other.identity_;
        capacity_ = other.capacity_;
        size_at_open_ = other.size_at_open_;
        attributes_ = other.attributes_;
        threads_ = other.threads_;
        buffer_ = std::move(other.buffer_);
        while_waiting_ = std::move(other.while_waiting_);
        ahead_ = std::move(other.ahead_);
        window_pos_ = other.window_pos_;
        window_len_ = other.window_len_;
    }
    return *this;
}

// Defined here, where ReadAhead is a complete type: the header only declares it, and unique_ptr
// needs the whole type to delete it.
InputFile::~InputFile() {
    ahead_.reset(); // stops the reading before the descriptor goes
}

Result<std::span<const std::uint8_t>> InputFile::ReadAt(std::int64_t pos, std::size_t n) {
    assert(n <= capacity_ && "ReadAt asks for more than the buffer holds");
    assert(fd_.valid() && "ReadAt on a closed file");
    if (ahead_ && ahead_->Covers(pos, n)) {
        return ahead_->Get(pos, n);
    }
    const std::int64_t window_end = window_pos_ + static_cast<std::int64_t>(window_len_);
    // A request only partly inside the window refills it too: with bytes 0 to 99 held, pos 90 and
    // n 20 end at 110, past 100.
    if (pos < window_pos_ || pos + static_cast<std::int64_t>(n) > window_end) {
        if (Status filled = Fill(pos, n); !filled) {
            return filled.error();
        }
    }
    return std::span<const std::uint8_t>(buffer_.At(window_pos_) + (pos - window_pos_), n);
}

void InputFile::StartReadAhead(std::size_t stride, std::size_t overlap) {
    assert(fd_.valid() && "StartReadAhead on a closed file");
    // A second call changes nothing while a reader exists.
    if (ahead_ || size_at_open_ <= static_cast<std::int64_t>(stride) || !FileThreadsRun(threads_)) {
        return;
    }
    try {
        ahead_ = std::make_unique<ReadAhead>(*calls_, fd_.get(), path_, size_at_open_, stride,
                                             overlap, while_waiting_);
    } catch (const std::exception&) { // std::bad_alloc, or std::system_error from std::thread
        ahead_.reset();
    }
}

// Moves the window to start at pos, keeping the bytes already read from there on, and reads
// until the buffer is full or the file ends.
Status InputFile::Fill(std::int64_t pos, std::size_t n) {
    // With bytes 0 to 99 held and pos 90, kept is 10: those bytes move to the new window's start
    // and reading goes on at 100. Source and target may overlap, hence memmove. A pos outside the
    // window keeps nothing.
    const std::int64_t window_end = window_pos_ + static_cast<std::int64_t>(window_len_);
    std::size_t kept = 0;
    if (pos >= window_pos_ && pos < window_end) {
        kept = static_cast<std::size_t>(window_end - pos);
        std::memmove(buffer_.At(pos), buffer_.At(window_pos_) + (pos - window_pos_), kept);
    }
    window_pos_ = pos;
    window_len_ = kept;
    std::uint8_t* const window = buffer_.At(window_pos_);
    while (window_len_ < capacity_) {
        const std::int64_t window_end_now = window_pos_ + static_cast<std::int64_t>(window_len_);
        // A request reaching past the size at open reads on, so bytes appended since can still be
        // delivered.
        if (window_len_ >= n && window_end_now >= size_at_open_) {
            break;
        }
        const ssize_t got = RetryInterrupted([&] {
            return calls_->Pread(
                fd_.get(), window + window_len_, capacity_ - window_len_,
                static_cast<off_t>(window_pos_ + static_cast<std::int64_t>(window_len_)));
        });
        if (got < 0) {
            return SystemError("read", path_, errno);
        }
        // The end is not yet a failure: a file that shrank still answers requests lying within
        // what is left, and the check after the loop decides.
        if (got == 0) {
            break;
        }
        window_len_ += static_cast<std::size_t>(got);
    }
    if (window_len_ < n) {
        return Error{"read", path_, "the file ended early (was it changed while being read?)"};
    }
    return {};
}

Status InputFile::Close() {
    ahead_.reset();
    // Close answers the error number itself, so errno is not consulted.
    if (const int failed = fd_.Close(); failed != 0) {
        return SystemError("close", path_, failed);
    }
    return {};
}

} // namespace tarvel::files
