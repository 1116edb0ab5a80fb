#pragma once
// A file open for binary writing, written through a large buffer: callers write a few bytes at a
// time, at the current position or at a given one (a step back that lands in the buffer costs
// nothing), and the kernel sees writes of the whole buffer. Callers may also convert straight into
// the buffer with Reserve and Commit. Once an output outgrows its buffer, full buffers are written
// on a thread of their own while the next one fills (or here, when no thread can be started). A
// failed write surfaces at the next call that flushes, or at Close(). Move-only; the destructor
// closes quietly without flushing. It writes whatever descriptor it is given: WholeOutput gives
// it a temporary that gets the output's name only when complete.

#include "files/file_identity.h"
#include "files/one_processor.h"
#include "files/page_matched_buffer.h"
#include "files/result.h"
#include "files/unique_fd.h"
#include "files/while_waiting.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace tarvel::files {

class BackgroundWriter;
class SystemCalls;

class OutputFile {
public:
    // path: the output's name as the user knows it, for messages. threads: whether a writer
    // thread may start on one processor.
    OutputFile(SystemCalls& calls, UniqueFd fd, std::string path, FileIdentity identity,
               std::size_t buffer_size, FileThreads threads);
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Room for up to n bytes (n at most buffer_size()) at 0-based position pos, which may lie
    // anywhere from the start of the buffered bytes to past their end. Commit says how many of
    // them were filled; until then the room is undefined.
    Result<std::span<std::uint8_t>> Reserve(std::int64_t pos, std::size_t n);
    void Commit(std::int64_t pos, std::size_t count);

    Status WriteAt(std::int64_t pos, std::span<const std::uint8_t> bytes);
    Status Write(std::span<const std::uint8_t> bytes) { return WriteAt(position_, bytes); }

    // Where Write goes next: just past the bytes written last.
    [[nodiscard]] std::int64_t position() const { return position_; }

    // Writes what the buffer holds and waits until it is written.
    Status Flush();
    // Flushes, then closes; the first failure wins, and the descriptor is released either way.
    Status Close();

    // Runs every few milliseconds while a call waits for a write in progress; set before the
    // first write.
    void SetWhileWaiting(WhileWaiting while_waiting) { while_waiting_ = std::move(while_waiting); }

    [[nodiscard]] int fd() const { return fd_.get(); }
    [[nodiscard]] const std::string& path() const { return path_; }
    [[nodiscard]] FileIdentity identity() const { return identity_; }
    [[nodiscard]] std::size_t buffer_size() const { return capacity_; }

private:
    // Hands the buffer's bytes to the background writer and goes on with a spare buffer.
    Status FlushBehind();
    void StartWriter();
    Status WriteThrough(std::int64_t pos, const std::uint8_t* bytes, std::size_t count);
    // The first byte waiting to be written.
    [[nodiscard]] std::uint8_t* Window() const { return buffer_.At(window_pos_); }

    SystemCalls* calls_;
    UniqueFd fd_;
    std::string path_;
    FileIdentity identity_;
    std::size_t capacity_;
    FileThreads threads_;
    // No writer thread runs here (see FileThreadsRun), or no thread or memory for one: buffers
    // are written here.
    bool writer_unavailable_ = false;
    WhileWaiting while_waiting_;
    PageMatchedBuffer buffer_;
    // Queued to be written behind or written already, once there is a writer: each in turn takes
    // the buffer just handed over and gives back the one handed over BackgroundWriter::kDepth
    // hand-overs before, which is written by then.
    std::vector<PageMatchedBuffer> spares_;
    std::size_t next_spare_ = 0;
    std::unique_ptr<BackgroundWriter> writer_; // started when the output outgrows the buffer
    std::int64_t window_pos_ = 0;              // file position of Window()[0]
    std::size_t window_len_ = 0;               // bytes from Window() on waiting to be written
    std::int64_t position_ = 0;
};

} // namespace tarvel::files
