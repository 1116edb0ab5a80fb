#pragma once
// The open descriptors that jobs side by side share under the process's limit. A job whose open
// meets "Too many open files" (EMFILE, or ENFILE for the whole system) waits here until another
// job closes a descriptor, and then tries again. Only a job that goes on can close one: a job
// that waits for an entry before it, or for a descriptor itself, closes none meanwhile, so a
// shortage that no job going on can end is not waited out (the open then fails as it would one
// file after the other). This counts and waits; the opening is the job's (see JobSystemCalls).

#include "ui/halted_workers.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tarvel::ui {

class DescriptorShare final : public HaltedWorkers {
public:
    // The job on the calling thread goes on with an entry (it may close descriptors), or halts:
    // it is done with its entry, or waits for another entry.
    void Going() override { going_.fetch_add(1); }
    void Halted() override;

    // A job closed a descriptor.
    void Released();
    [[nodiscard]] std::uint64_t releases() const { return releases_.load(); }

    // After an open of a going job met a shortage, releases() having been `before` when it
    // began: waits, halted, until a descriptor is closed since, or no other job goes on. Answers
    // whether one was closed.
    bool WaitForRelease(std::uint64_t before);

private:
    void Notify();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::atomic<std::uint64_t> releases_{0};
    std::atomic<int> going_{0};
    std::atomic<int> waiting_{0}; // jobs in WaitForRelease: nobody else is woken
};

} // namespace tarvel::ui
