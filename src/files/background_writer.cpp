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
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

Status BackgroundWriter::Submit(const std::uint8_t* data, std::size_t count, std::int64_t pos) {
    {
        std::unique_lock lock(mutex_);
        if (Status earlier = WaitLocked(lock, while_waiting_); !earlier) {
            return earlier;
        }
        data_ = data;
        count_ = count;
        pos_ = pos;
        busy_ = true;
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
    WaitCalling(changed_, lock, while_waiting, [this] { return !busy_; });
    return failure_;
}

void BackgroundWriter::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return busy_ || stopping_; });
        if (!busy_) {
            return;
        }
        const std::uint8_t* data = data_;
        const std::size_t count = count_;
        const std::int64_t pos = pos_;
        lock.unlock();
        Status written = WriteAll(calls_, fd_, path_, pos, data, count);
        lock.lock();
        if (!written && failure_.ok()) {
            failure_ = std::move(written);
        }
        busy_ = false;
        changed_.notify_all();
    }
}

} // namespace tarvel::files
