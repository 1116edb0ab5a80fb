/*
 * Gathers small writes into a window, a contiguous run of file bytes held in a buffer, and writes
 * the window out in one piece. WriteAt goes through Reserve, which empties the window when the new
 * bytes do not touch it or do not fit, and Commit, which counts them in. FlushBehind passes the
 * window to the background writer and swaps in a spare buffer, or writes it here when there is no
 * writer. Flush and Close finish what is left.
 */
#include "files/output_file.h"

#include "files/background_writer.h"
#include "files/one_processor.h"
#include "files/system_calls.h"
#include "files/write_all.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <utility>

namespace tarvel::files {

OutputFile::OutputFile(SystemCalls& calls, UniqueFd fd, std::string path, FileIdentity identity,
                       std::size_t buffer_size, FileThreads threads)
    : calls_(&calls), fd_(std::move(fd)), path_(std::move(path)), identity_(identity),
      capacity_(buffer_size), threads_(threads), buffer_(buffer_size) {}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : calls_(other.calls_), fd_(std::move(other.fd_)), path_(std::move(other.path_)),
      identity_(other.identity_), capacity_(other.capacity_), threads_(other.threads_),
      writer_unavailable_(other.writer_unavailable_),
      while_waiting_(std::move(other.while_waiting_)), buffer_(std::move(other.buffer_)),
      spares_(std::move(other.spares_)), next_spare_(other.next_spare_),
      writer_(std::move(other.writer_)), window_pos_(other.window_pos_),
      window_len_(std::exchange(other.window_len_, 0)), position_(other.position_) {}

// Bytes still waiting in this object's own window are dropped, not written; call Close first to
// keep them. The source is left with an empty window, so it has nothing to flush.
OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        writer_.reset(); // its write in flight ends before the descriptor goes
        calls_ = other.calls_;
        fd_ = std::move(other.fd_);
        path_ = std::move(other.path_);
        identity_ = other.identity_;
        capacity_ = other.capacity_;
        threads_ = other.threads_;
        writer_unavailable_ = other.writer_unavailable_;
        while_waiting_ = std::move(other.while_waiting_);
        buffer_ = std::move(other.buffer_);
        spares_ = std::move(other.spares_);
        next_spare_ = other.next_spare_;
        writer_ = std::move(other.writer_);
        window_pos_ = other.window_pos_;
        window_len_ = std::exchange(other.window_len_, 0);
        position_ = other.position_;
    }
    return *this;
}

OutputFile::~OutputFile() {
    writer_.reset(); // waits for a write in flight
}

Result<std::span<std::uint8_t>> OutputFile::Reserve(std::int64_t pos, std::size_t n) {
    assert(n <= capacity_ && "Reserve asks for more than the buffer holds");
    assert(fd_.valid() && "Reserve on a closed file");
    const std::int64_t window_end = window_pos_ + static_cast<std::int64_t>(window_len_);
    const bool inside = pos >= window_pos_ && pos <= window_end;
    // With a capacity of 100 and 60 bytes waiting from position 1000, 40 bytes at 1060 just fit,
    // while 41 there flush first and start a new window at 1060. A position of 1070 flushes too,
    // since the gap would put unfilled bytes into the file.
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
    // A step back must not shorten the window: with 60 bytes waiting from 1000, committing 5 at
    // 1010 gives an end of 15, so the length stays 60 while position_ becomes 1015.
    window_len_ = std::max(window_len_, end);
    position_ = pos + static_cast<std::int64_t>(count);
}

Status OutputFile::WriteAt(std::int64_t pos, std::span<const std::uint8_t> bytes) {
    if (bytes.size() > capacity_) {
        // Flush also waits for the writer, so older writes to the same positions land before this
        // one, not over it.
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
    // An empty span may have a null pointer, which memcpy must not be given even for zero bytes.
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
    if (!writer_ && !writer_unavailable_) {
        // On one processor a writer thread would only take turns with this one.
        writer_unavailable_ = !FileThreadsRun(threads_);
        if (!writer_unavailable_) {
            StartWriter();
        }
    }
    // Taken before window_pos_ moves on, because Window() derives the address from that position's
    // offset in its page.
    const std::uint8_t* const bytes = Window();
    const std::size_t count = std::exchange(window_len_, 0);
    const std::int64_t pos = window_pos_;
    window_pos_ += static_cast<std::int64_t>(count);
    if (!writer_) {
        return WriteThrough(pos, bytes, count);
    }
    // The writer takes the full buffer; filling goes on in one it has finished with.
    if (Status submitted = writer_->Submit(bytes, count, pos); !submitted) {
        return submitted;
    }
    // Swapping exchanges only the owning pointers, so the address just given to the writer stays
    // valid inside spares_.
    std::swap(buffer_, spares_[next_spare_]);
    next_spare_ = (next_spare_ + 1) % spares_.size();
    return {};
}

// Writing behind is a speed-up only: without the memory for a second buffer or a thread to
// write it, every buffer is written here, as for a small output.
void OutputFile::StartWriter() {
    try {
        spares_.reserve(BackgroundWriter::kDepth);
        while (spares_.size() < BackgroundWriter::kDepth) {
            spares_.emplace_back(capacity_);
        }
        writer_ = std::make_unique<BackgroundWriter>(*calls_, fd_.get(), path_, while_waiting_);
    } catch (const std::exception&) { // std::bad_alloc, or std::system_error from std::thread
        writer_.reset();
        spares_.clear();
        writer_unavailable_ = true;
    }
}

Status OutputFile::Flush() {
    if (writer_) {
        if (Status behind = FlushBehind(); !behind) {
            return behind;
        }
        return writer_->Wait();
    }
    // Without a writer, going through FlushBehind could start a thread only to wait for it, so a
    // small output is written here.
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
    return WriteAll(*calls_, fd_.get(), path_, pos, bytes, count);
}

Status OutputFile::Close() {
    if (!fd_.valid()) {
        return {};
    }
    Status flushed = Flush();
    // The writer must end before the descriptor is closed, or a write still running could reach a
    // closed or reused number.
    writer_.reset();
    // After EINTR Linux has released the descriptor; the data went to the page cache already.
    if (const int failed = fd_.Close(); failed != 0 && flushed) {
        return SystemError("close", path_, failed);
    }
    return flushed;
}

} // namespace tarvel::files
