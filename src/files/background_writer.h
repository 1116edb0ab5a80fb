#pragma once
// Writes one buffer at a time to a file on a thread of its own, so that its owner fills the next
// buffer meanwhile. Writes happen in the order submitted; a failure is answered by the next
// Submit or Wait. Used by OutputFile for outputs larger than its buffer.

#include "files/result.h"
#include "files/while_waiting.h"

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
    // while_waiting runs during Submit's and Wait's waits for a write in progress.
    BackgroundWriter(SystemCalls& calls, int fd, std::string path, WhileWaiting while_waiting = {});
    ~BackgroundWriter();
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // Waits for the write before, then starts writing count bytes of data at pos. The bytes must
    // stay as they are until the next Submit or Wait returns. Answers the earlier write's
    // failure, if it failed; then nothing new is started.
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
    const std::uint8_t* data_ = nullptr;
    std::size_t count_ = 0;
    std::int64_t pos_ = 0;
    bool busy_ = false;
    bool stopping_ = false;
    Status failure_;
    std::thread thread_; // last: it starts once everything above is ready
};

} // namespace tarvel::files
