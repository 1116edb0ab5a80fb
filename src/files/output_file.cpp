#include "files/output_file.h"

#include "files/background_writer.h"
#include "files/system_calls.h"
#include "files/write_all.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace tarvel::files {

OutputFile::OutputFile(SystemCalls& calls, int fd, std::string path, FileIdentity identity,
                       std::size_t buffer_size, mode_t mode)
    : calls_(&calls), fd_(fd), path_(std::move(path)), identity_(identity), capacity_(buffer_size),
      mode_(mode), buffer_(buffer_size) {}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : calls_(other.calls_), fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)),
      identity_(other.identity_), capacity_(other.capacity_), mode_(other.mode_),
      while_waiting_(std::move(other.while_waiting_)), buffer_(std::move(other.buffer_)),
      spare_(std::move(other.spare_)), writer_(std::move(other.writer_)),
      window_pos_(other.window_pos_), window_len_(std::exchange(other.window_len_, 0)),
      position_(other.position_) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        writer_.reset();
        if (fd_ >= 0) {
            calls_->Close(fd_);
        }
        calls_ = other.calls_;
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        identity_ = other.identity_;
        capacity_ = other.capacity_;
        mode_ = other.mode_;
        while_waiting_ = std::move(other.while_waiting_);
        buffer_ = std::move(other.buffer_);
        spare_ = std::move(other.spare_);
        writer_ = std::move(other.writer_);
        window_pos_ = other.window_pos_;
        window_len_ = std::exchange(other.window_len_, 0);
        position_ = other.position_;
    }
    return *this;
}

OutputFile::~OutputFile() {
    writer_.reset(); // waits for a write in flight
    if (fd_ >= 0) {
        calls_->Close(fd_);
    }
}

Result<std::span<std::uint8_t>> OutputFile::Reserve(std::int64_t pos, std::size_t n) {
    assert(n <= capacity_ && "Reserve asks for more than the buffer holds");
    assert(fd_ >= 0 && "Reserve on a closed file");
    const std::int64_t window_end = window_pos_ + static_cast<std::int64_t>(window_len_);
    const bool inside = pos >= window_pos_ && pos <= window_end;
    if (!inside || static_cast<std::size_t>(pos - window_pos_) + n > capacity_) {
        if (Status flushed = FlushBehind(); !flushed) {
            return flushed.error();
        }
        window_pos_ = pos;
    }
    return std::span<std::uint8_t>(Window() + (pos - window_pos_), n);
}

void OutputFile::Commit(std::int64_t pos, std::size_t count) {
    assert(pos >= window_pos_ && "Commit outside the reserved room");
    const std::size_t end = static_cast<std::size_t>(pos - window_pos_) + count;
    assert(end <= capacity_ && "Commit beyond the reserved room");
    window_len_ = std::max(window_len_, end);
    position_ = pos + static_cast<std::int64_t>(count);
}

Status OutputFile::WriteAt(std::int64_t pos, std::span<const std::uint8_t> bytes) {
    if (bytes.size() > capacity_) {
        if (Status flushed = Flush(); !flushed) {
            return flushed;
        }
        window_pos_ = pos + static_cast<std::int64_t>(bytes.size());
        position_ = window_pos_;
        return WriteThrough(pos, bytes.data(), bytes.size());
    }
    Result<std::span<std::uint8_t>> room = Reserve(pos, bytes.size());
    if (!room) {
        return room.error();
    }
    if (!bytes.empty()) {
        std::memcpy(room.value().data(), bytes.data(), bytes.size());
    }
    Commit(pos, bytes.size());
    return {};
}

Status OutputFile::FlushBehind() {
    if (window_len_ == 0) {
        return {};
    }
    if (!writer_) {
        spare_ = std::make_unique<PageMatchedBuffer>(capacity_);
        writer_ = std::make_unique<BackgroundWriter>(*calls_, fd_, path_, while_waiting_);
    }
    const std::uint8_t* const bytes = Window();
    const std::size_t count = std::exchange(window_len_, 0);
    const std::int64_t pos = window_pos_;
    window_pos_ += static_cast<std::int64_t>(count);
    // The writer takes the full buffer; filling goes on in the one it has finished with.
    if (Status submitted = writer_->Submit(bytes, count, pos); !submitted) {
        return submitted;
    }
    std::swap(buffer_, *spare_);
    return {};
}

Status OutputFile::Flush() {
    if (writer_) {
        if (Status behind = FlushBehind(); !behind) {
            return behind;
        }
        return writer_->Wait();
    }
    if (window_len_ == 0) {
        return {};
    }
    const std::uint8_t* const bytes = Window();
    const std::size_t count = std::exchange(window_len_, 0);
    const std::int64_t pos = window_pos_;
    window_pos_ += static_cast<std::int64_t>(count);
    return WriteThrough(pos, bytes, count);
}

Status OutputFile::WriteThrough(std::int64_t pos, const std::uint8_t* bytes, std::size_t count) {
    return WriteAll(*calls_, fd_, path_, pos, bytes, count);
}

Status OutputFile::Close() {
    if (fd_ < 0) {
        return {};
    }
    Status flushed = Flush();
    writer_.reset();
    const int fd = std::exchange(fd_, -1);
    // After EINTR Linux has released the descriptor; the data went to the page cache already.
    if (calls_->Close(fd) != 0 && errno != EINTR && flushed) {
        return SystemError("close", path_, errno);
    }
    return flushed;
}

Status OutputFile::SetPermissions(mode_t mode) {
    assert(fd_ >= 0 && "SetPermissions on a closed file");
    if (mode == mode_) {
        return {};
    }
    int changed = -1;
    do {
        changed = calls_->Fchmod(fd_, mode);
    } while (changed != 0 && errno == EINTR);
    if (changed != 0) {
        return SystemError("set the permissions of", path_, errno);
    }
    mode_ = mode;
    return {};
}

} // namespace tarvel::files
