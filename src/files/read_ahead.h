#pragma once
// Reads a file front to back on a thread of its own into a small ring of slots, so that its owner
// works on one slot while the next ones are read. Slot j holds the bytes from j * stride on,
// stride + overlap of them: a reader that looks a byte or two past the end of a block still finds
// the block in one slot. Used by InputFile for inputs larger than one slot.

#include "files/page_matched_buffer.h"
#include "files/result.h"
#include "files/while_waiting.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace tarvel::files {

class SystemCalls;

class ReadAhead {
public:
    static constexpr std::size_t kSlots = 4;

    // size: the file's size when it was opened; nothing past it is read. while_waiting runs
    // while Get waits for a slot.
    ReadAhead(SystemCalls& calls, int fd, std::string path, std::int64_t size, std::size_t stride,
              std::size_t overlap, WhileWaiting while_waiting = {});
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Whether Get can answer the n bytes at pos: they lie in one slot, and the reading has not
    // moved past that slot yet.
    [[nodiscard]] bool Covers(std::int64_t pos, std::size_t n) const;

    // The n bytes at pos, which Covers; waits until their slot is read. Every slot before it is
    // given back to the reading, so the view stays valid until the next call. Fewer bytes in the
    // file than asked for is an error, and so is a failed read of the slot.
    Result<std::span<const std::uint8_t>> Get(std::int64_t pos, std::size_t n);

    struct Slot {
        std::unique_ptr<PageMatchedBuffer> bytes;
        std::size_t length = 0; // bytes read into it
        Status status;          // how reading it went
    };

private:
    void Run();
    // Reads slot number `number` into `slot`: up to stride + overlap bytes, fewer at the end.
    void ReadSlot(std::int64_t number, Slot& slot);
    [[nodiscard]] std::int64_t SlotCount() const;
    // The bytes slot `number` holds when the file is as large as it was at open.
    [[nodiscard]] std::size_t SlotLength(std::int64_t number) const;

    SystemCalls& calls_;
    int fd_;
    std::string path_;
    std::int64_t size_;
    std::size_t stride_;
    std::size_t overlap_;
    WhileWaiting while_waiting_;
    std::vector<Slot> slots_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::int64_t first_held_ = 0; // the lowest slot number the owner may still use
    std::int64_t next_read_ = 0;  // slots below this number are read (or failed)
    bool stopped_ = false;        // reading ended: every slot read, a failure, or the destructor
    bool stopping_ = false;
    std::thread thread_; // last: it starts once everything above is ready
};

} // namespace tarvel::files
