#pragma once
// Writes buffers to a file on a thread of its own, so that its owner fills the next buffer
// meanwhile: up to kDepth of them are queued, so that a write slower than one fill (or a fill
// slower than one write) does not stall the other side at once. Writes happen in the order
// submitted; a failure is answered by the next Submit or Wait, and what was queued after it is
// dropped. Used by OutputFile for outputs larger than its buffer.

#include "files/result.h"
#include "files/while_waiting.h"

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace tarvel::files {

class SystemCalls;

class BackgroundWriter {
public:
    static constexpr std::size_t kDepth = 2;

    // while_waiting runs during Submit's and Wait's waits for a write in progress.
    BackgroundWriter(SystemCalls& calls, int fd, std::string path, WhileWaiting while_waiting = {});
    ~BackgroundWriter();
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // Waits until fewer than kDepth writes are queued, then queues writing count bytes of data
    // at pos. The bytes must stay as they are until kDepth more Submits, or a Wait, have
    // returned. Answers an earlier write's failure, if one failed; then nothing new is queued.
    Status Submit(const std::uint8_t* data, std::size_t count, std::int64_t pos);

    // Waits until every submitted write is done; answers the first failure.
    Status Wait();

private:
    void Run();
    Status WaitLocked(std::unique_lock<std::mutex>& lock, const WhileWaiting& while_waiting);

    SystemCalls& calls_;
    int fd_;
    std::string path_;
    WhileWaiting while_waiting_;

    std::mutex mutex_;
    std::condition_variable changed_;
    struct Write {
        const std::uint8_t* data = nullptr;
        std::size_t count = 0;
        std::int64_t pos = 0;
    };
    std::array<Write, kDepth> queue_; // a ring: queued_ writes from first_ on, the first in flight
    std::size_t first_ = 0;
    std::size_t queued_ = 0;
    bool stopping_ = false;
    Status failure_;
    std::thread thread_; // last: it starts once everything above is ready
};

} // namespace tarvel::files
