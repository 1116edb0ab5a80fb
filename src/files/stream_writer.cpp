/*
 * Writes buffers to a descriptor in the order submitted, on a background thread or, with one
 * processor, inside Submit. The owner alternates Take and Submit and calls Finish to learn the
 * outcome. submitted_ counts buffers handed over and written_ those dealt with, so their
 * difference is what is still outstanding; with a thread, both and the first failure are guarded
 * by the mutex. After a failure the remaining buffers are counted without being written, so that
 * every wait for the counters still ends.
 */
#include "files/stream_writer.h"

#include "files/one_processor.h"
#include "files/retry.h"
#include "files/system_calls.h"

#include <cassert>
#include <cerrno>
#include <utility>

namespace tarvel::files {
namespace {

// Every buffer is taken before the thread starts, so that a failed allocation is the
// constructor's, never the thread's.
std::vector<std::unique_ptr<PageMatchedBuffer>> AllocatedBuffers(std::size_t size,
                                                                 std::size_t count) {
    std::vector<std::unique_ptr<PageMatchedBuffer>> buffers;
    for (std::size_t i = 0; i < count; ++i) {
        buffers.push_back(std::make_unique<PageMatchedBuffer>(size));
    }
    return buffers;
}

// Writes all n bytes, however few each write takes.
Status WriteStream(SystemCalls& calls, int fd, const std::string& name, const std::uint8_t* bytes,
                   std::size_t n) {
    while (n > 0) {
        const ssize_t wrote = RetryInterrupted([&] { return calls.Write(fd, bytes, n); });
        if (wrote < 0) {
            return SystemError("write", name, errno);
        }
        bytes += wrote;
        n -= static_cast<std::size_t>(wrote);
    }
    return {};
}

} // namespace

StreamWriter::StreamWriter(SystemCalls& calls, int fd, std::string name, std::size_t buffer_size,
                           std::size_t buffers, WhileWaiting while_waiting)
    : calls_(calls), fd_(fd), name_(std::move(name)), while_waiting_(std::move(while_waiting)) {
    assert(buffers > 0 && "a writer needs a buffer to fill");
    // Written in line, each buffer is free again once Submit returns.
    in_line_ = OneProcessorOnly();
    for (std::unique_ptr<PageMatchedBuffer>& bytes :
         AllocatedBuffers(buffer_size, in_line_ ? 1 : buffers)) {
        slots_.push_back(Slot{std::move(bytes)});
    }
    if (!in_line_) {
        thread_ = std::thread([this] { Run(); });
    }
}

StreamWriter::~StreamWriter() {
    if (in_line_) {
        return;
    }
    {
        std::unique_lock lock(mutex_);
        // This wait does not run while_waiting_, and a failure that neither Take nor Finish has
        // answered is dropped here.
        changed_.wait(lock, [this] { return written_ == submitted_; });
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

StreamWriter::Slot& StreamWriter::SlotFor(std::uint64_t count) {
    // With 3 slots, buffer 7 uses slot 1 and so follows buffer 4 there.
    return slots_[static_cast<std::size_t>(count % slots_.size())];
}

Result<std::uint8_t*> StreamWriter::Take() {
    std::unique_lock lock(mutex_);
    // With 3 slots, submitted_ 5 and written_ 2 mean all are in use. Once written_ is 3, buffer 2
    // is done and its slot, 5 % 3 = 2, is the one handed out next. A failure also ends the wait,
    // so the owner stops early.
    WaitCalling(changed_, lock, while_waiting_,
                [this] { return !failure_.ok() || submitted_ - written_ < slots_.size(); });
    if (!failure_.ok()) {
        return failure_.error();
    }
    Slot& slot = SlotFor(submitted_);
    // Each byte lies at its stream position's offset within a page: a file written from it is
    // copied page for page.
    slot.data = slot.bytes->At(position_);
    return slot.data;
}

void StreamWriter::Submit(std::size_t n) {
    // No thread exists here, so no lock is needed. Both counters move together, so neither Take
    // nor Finish has anything to wait for.
    if (in_line_) {
        const Slot& slot = SlotFor(submitted_);
        if (failure_.ok()) {
            failure_ = WriteStream(calls_, fd_, name_, slot.data, n);
        }
        ++submitted_;
        ++written_;
        position_ += static_cast<std::int64_t>(n);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // n must not exceed the buffer's size. The slot is the one Take prepared, because
        // submitted_ has not moved since.
        SlotFor(submitted_).length = n;
        ++submitted_;
    }
    position_ += static_cast<std::int64_t>(n);
    changed_.notify_all();
}

Status StreamWriter::Finish() {
    std::unique_lock lock(mutex_);
    WaitCalling(changed_, lock, while_waiting_, [this] { return written_ == submitted_; });
    return failure_;
}

void StreamWriter::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return written_ < submitted_ || stopping_; });
        // Stopping alone does not end the thread: it leaves only when nothing is outstanding.
        if (written_ == submitted_) {
            return;
        }
        const Slot& slot = SlotFor(written_);
        if (failure_.ok()) {
            // Unlocked during the write, so that the owner can take and submit other buffers. This
            // slot is not handed out again until written_ has passed it.
            lock.unlock();
            Status wrote = WriteStream(calls_, fd_, name_, slot.data, slot.length);
            lock.lock();
            if (!wrote) {
                failure_ = std::move(wrote);
            }
        }
        ++written_;
        changed_.notify_all();
    }
}

} // namespace tarvel::files
