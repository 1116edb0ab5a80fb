/*
 * Collects output in a fixed buffer that Drain empties to the descriptor when it fills, on a flush
 * and in Close. The first error stays in error_, which stops later writes and is what Close
 * answers first.
 */
#include "app/standard_output.h"

#include <cerrno>

namespace tarvel::app {

DescriptorBuffer::DescriptorBuffer(int fd) : fd_(fd) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

bool DescriptorBuffer::Drain() {
    const char* next = pbase();
    const char* const end = pptr();
    // Resets the buffer before writing, so its content is dropped if the write fails; next and end
    // still mark the bytes to send.
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    while (error_ == 0 && next < end) {
        const ssize_t written = write(fd_, next, static_cast<std::size_t>(end - next));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // A write of zero bytes sets no errno, so EIO stands for it and the loop cannot spin.
            error_ = written < 0 ? errno : EIO;
            break;
        }
        next += written;
    }
    return error_ == 0;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
    if (!Drain()) {
        return traits_type::eof();
    }
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        // Drain has just made room for c.
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int DescriptorBuffer::sync() {
    return Drain() ? 0 : -1;
}

int StandardOutput::Close() {
    stream_.flush();
    int error = buffer_.error();
    // A descriptor that was never open had nothing to write if no write failed.
    if (close(buffer_.fd()) != 0 && error == 0 && errno != EINTR && errno != EBADF) {
        error = errno;
    }
    return error;
}

} // namespace tarvel::app
