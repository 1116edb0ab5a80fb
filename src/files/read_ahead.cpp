/*
 * Fills a ring of buffers with positioned reads on a background thread while the owner consumes
 * earlier stretches through Get. Two counters under one mutex steer both sides: the thread raises
 * next_read_ after each slot, and Get raises first_held_ when asked for a later slot, which
 * releases the ones below it. Both signal through the same condition variable. The owner checks
 * Covers before Get and moves forward only, since a released slot's memory may already hold later
 * bytes.
 */
#include "files/read_ahead.h"

#include "files/retry.h"
#include "files/system_calls.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace tarvel::files {
namespace {

// Every slot's memory is taken before the thread starts, so that a failed allocation is the
// constructor's, where the owner can go on without reading ahead, never the thread's.
std::vector<ReadAhead::Slot> AllocatedSlots(std::size_t slot_size) {
    std::vector<ReadAhead::Slot> slots(ReadAhead::kSlots);
    for (ReadAhead::Slot& slot : slots) {
        slot.bytes = std::make_unique<PageMatchedBuffer>(slot_size);
    }
    return slots;
}

Error EndedEarly(const std::string& path) {
    return Error{"read", path, "the file ended early (was it changed while being read?)"};
}

} // namespace

ReadAhead::ReadAhead(SystemCalls& calls, int fd, std::string path, std::int64_t size,
                     std::size_t stride, std::size_t overlap, WhileWaiting while_waiting)
    : calls_(calls), fd_(fd), path_(std::move(path)), size_(size), stride_(stride),
      overlap_(overlap), while_waiting_(std::move(while_waiting)),
      slots_(AllocatedSlots(stride + overlap)), thread_([this] { Run(); }) {}

ReadAhead::~ReadAhead() {
    {
        // Set under the mutex, so that Run cannot miss it between testing its condition and
        // falling asleep. A read already under way is finished before join returns.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

std::int64_t ReadAhead::SlotCount() const {
    const auto stride = static_cast<std::int64_t>(stride_);
    // Rounds up: size 10 with stride 4 gives (10 + 3) / 4 = 3 slots, and size 0 gives none, so Run
    // then reads nothing.
    return (size_ + stride - 1) / stride;
}

bool ReadAhead::Covers(std::int64_t pos, std::size_t n) const {
    // Division rounds toward zero, so a small negative pos would otherwise pass for slot 0.
    if (pos < 0) {
        return false;
    }
    const auto stride = static_cast<std::int64_t>(stride_);
    const std::int64_t number = pos / stride;
    // Only the owner moves first_held_, so the owner reads it without the lock.
    return number >= first_held_ && number < SlotCount() &&
           pos + static_cast<std::int64_t>(n) <=
               number * stride + stride + static_cast<std::int64_t>(overlap_);
}

Result<std::span<const std::uint8_t>> ReadAhead::Get(std::int64_t pos, std::size_t n) {
    const auto stride = static_cast<std::int64_t>(stride_);
    const std::int64_t number = pos / stride;
    std::unique_lock lock(mutex_);
    if (number > first_held_) {
        first_held_ = number;
        changed_.notify_all();
    }
    WaitCalling(changed_, lock, while_waiting_, [&] { return next_read_ > number || stopped_; });
    if (next_read_ <= number) {
        // Reading stopped before this slot: an earlier one failed or came up short.
        return EndedEarly(path_);
    }
    const Slot& slot = slots_[static_cast<std::size_t>(number) % kSlots];
    if (!slot.status) {
        return slot.status.error();
    }
    const std::int64_t start = number * stride;
    // A slot cut short still answers for the bytes it did receive; only a request reaching past
    // them fails.
    if (pos + static_cast<std::int64_t>(n) > start + static_cast<std::int64_t>(slot.length)) {
        return EndedEarly(path_);
    }
    return std::span<const std::uint8_t>(slot.bytes->At(start) + (pos - start), n);
}

std::size_t ReadAhead::SlotLength(std::int64_t number) const {
    const std::int64_t start = number * static_cast<std::int64_t>(stride_);
    return static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(stride_ + overlap_), size_ - start));
}

void ReadAhead::ReadSlot(std::int64_t number, Slot& slot) {
    const std::int64_t start = number * static_cast<std::int64_t>(stride_);
    const std::size_t wanted = SlotLength(number);
    slot.length = 0;
    slot.status = {};
    while (slot.length < wanted) {
        const ssize_t got = RetryInterrupted([&] {
            return calls_.Pread(fd_, slot.bytes->At(start) + slot.length, wanted - slot.length,
                                static_cast<off_t>(start + static_cast<std::int64_t>(slot.length)));
        });
        if (got < 0) {
            slot.status = SystemError("read", path_, errno);
            return;
        }
        if (got == 0) {
            return;
        }
        slot.length += static_cast<std::size_t>(got);
    }
}

void ReadAhead::Run() {
    std::unique_lock lock(mutex_);
    const std::int64_t count = SlotCount();
    while (next_read_ < count) {
        // With first_held_ at 2, slots 2 to 5 may be read; slot 6 would share its memory with slot
        // 2 (6 % 4 = 2), which the owner may still be viewing.
        changed_.wait(lock, [this] {
            return stopping_ || next_read_ < first_held_ + static_cast<std::int64_t>(kSlots);
        });
        if (stopping_) {
            break;
        }
        const std::int64_t number = next_read_;
        Slot& slot = slots_[static_cast<std::size_t>(number) % kSlots];
        // Unlocked during the read, so that Get can answer from other slots meanwhile. This slot
        // stays the thread's alone until next_read_ passes it.
        lock.unlock();
        ReadSlot(number, slot);
        lock.lock();
        // Counted even after a failure, so that Get finds the slot's own error rather than
        // reporting an early end.
        ++next_read_;
        changed_.notify_all();
        if (!slot.status || slot.length < SlotLength(number)) {
            break; // a failure, or the file ended early: nothing further to read
        }
    }
    stopped_ = true;
    changed_.notify_all();
}

} // namespace tarvel::files
