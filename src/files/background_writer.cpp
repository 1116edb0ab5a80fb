/*
 * Carries out queued writes on one worker thread, so the submitting side can go on while the disk
 * works. Submit puts an entry into a small ring, Run takes entries out in order, and mutex_ guards
 * the ring, the stop flag and the first failure. That failure stays set, so later Submits queue
 * nothing.
 */
#include "files/background_writer.h"

#include "files/write_all.h"

#include <utility>

namespace tarvel::files {

BackgroundWriter::BackgroundWriter(SystemCalls& calls, int fd, std::string path,
                                   WhileWaiting while_waiting)
    : calls_(calls), fd_(fd), path_(std::move(path)), while_waiting_(std::move(while_waiting)),
      thread_([this] { Run(); }) {}

BackgroundWriter::~BackgroundWriter() {
    {
        std::unique_lock lock(mutex_);
        (void)WaitLocked(lock, {}); // a destructor hands nothing to the window
        // Set under the mutex, so Run cannot miss it between testing its condition and going to
        // sleep.
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

Status BackgroundWriter::Submit(const std::uint8_t* data, std::size_t count, std::int64_t pos) {
    {
        std::unique_lock lock(mutex_);
        WaitCalling(changed_, lock, while_waiting_, [this] { return queued_ < kDepth; });
        if (!failure_) {
            return failure_;
        }
        // With first_ 1 and queued_ 1, the new entry wraps round to slot 0.
        queue_[(first_ + queued_) % kDepth] = Write{data, count, pos};
        ++queued_;
    }
    changed_.notify_all();
    return {};
}

Status BackgroundWriter::Wait() {
    std::unique_lock lock(mutex_);
    return WaitLocked(lock, while_waiting_);
}

Status BackgroundWriter::WaitLocked(std::unique_lock<std::mutex>& lock,
                                    const WhileWaiting& while_waiting) {
    WaitCalling(changed_, lock, while_waiting, [this] { return queued_ == 0; });
    return failure_;
}

void BackgroundWriter::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return queued_ != 0 || stopping_; });
        if (queued_ == 0) {
            return;
        }
        // The entry stays counted in queued_ during the unlocked write, so Submit cannot reuse its
        // slot and Wait cannot return early.
        const Write next = queue_[first_];
        lock.unlock();
        Status written = WriteAll(calls_, fd_, path_, next.pos, next.data, next.count);
        lock.lock();
        first_ = (first_ + 1) % kDepth;
        --queued_;
        if (!written && failure_.ok()) {
            failure_ = std::move(written);
            // The output is thrown away: what was queued behind the failure is not written.
            first_ = (first_ + queued_) % kDepth;
            // Emptying the queue also releases a Submit or Wait that is blocked, which then
            // answers the failure.
            queued_ = 0;
        }
        changed_.notify_all();
    }
}

} // namespace tarvel::files
