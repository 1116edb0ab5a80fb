#pragma once
// What a file does while its owner waits for the file's own thread: the disk may hold a write for
// tens of milliseconds when the kernel has many dirty pages to flush, and a window that waits
// that long without looking at its events freezes. The handler runs every few milliseconds of
// such a wait, on the waiting thread, with no lock held.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace tarvel::files {

using WhileWaiting = std::function<void()>;

inline constexpr std::chrono::milliseconds kWaitingStep{2};

// Waits on changed until done() holds, calling while_waiting (when set) after each step of the
// wait. lock is held on entry and on return, and released while the handler runs.
template <class Done>
void WaitCalling(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                 const WhileWaiting& while_waiting, Done done) {
    if (!while_waiting) {
        changed.wait(lock, done);
        return;
    }
    while (!changed.wait_for(lock, kWaitingStep, done)) {
        lock.unlock();
        while_waiting();
        lock.lock();
    }
}

} // namespace tarvel::files
