#pragma once
// Writes a stream (a pipe, a terminal, a file written front to back) on a thread of its own from
// a small ring of fixed buffers, so that its owner fills the next buffer while the last ones are
// written. Memory is the ring, whatever the stream's length; an owner that gets ahead of the
// writing waits for a buffer. Writes happen in the order submitted; the first failure is answered
// by the next Take or by Finish, and nothing after it is written. On one processor the thread
// would only take turns with its owner: each buffer is then written in Submit, on the owner's.

#include "files/page_matched_buffer.h"
#include "files/result.h"
#include "files/while_waiting.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvel::files {

class SystemCalls;

class StreamWriter {
public:
    // buffers buffers of buffer_size bytes each; name is the stream's name in failures.
    // while_waiting runs during Take's and Finish's waits for the writing.
    StreamWriter(SystemCalls& calls, int fd, std::string name, std::size_t buffer_size,
                 std::size_t buffers, WhileWaiting while_waiting = {});
    // Waits for what was submitted to be written (or to fail), then ends the thread.
    ~StreamWriter();
    StreamWriter(const StreamWriter&) = delete;
    StreamWriter& operator=(const StreamWriter&) = delete;

    // The next free buffer, buffer_size bytes to fill, once one is free; the failure of an
    // earlier write instead, if one failed. Each Take is followed by a Submit.
    Result<std::uint8_t*> Take();

    // Hands the first n bytes of the buffer Take gave to the writing (or writes them).
    void Submit(std::size_t n);

    // Waits until everything submitted is written; answers the first failure.
    Status Finish();

private:
    struct Slot {
        std::unique_ptr<PageMatchedBuffer> bytes;
        std::uint8_t* data = nullptr;
        std::size_t length = 0;
    };

    void Run();
    // The slot the count-th buffer handed over uses.
    Slot& SlotFor(std::uint64_t count);

    SystemCalls& calls_;
    int fd_;
    std::string name_;
    WhileWaiting while_waiting_;
    std::vector<Slot> slots_;
    std::int64_t position_ = 0; // bytes submitted so far; only the owner moves it

    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t submitted_ = 0; // slots handed over so far
    std::uint64_t written_ = 0;   // slots written (or given up after a failure) so far
    bool stopping_ = false;
    Status failure_;
    bool in_line_ = false; // written in Submit, without a thread
    std::thread thread_;   // last: it starts once everything above is ready
};

} // namespace tarvel::files
