#include "ui/descriptor_share.h"

namespace tarvel::ui {

void DescriptorShare::Halted() {
    if (going_.fetch_sub(1) == 1) {
        Notify();
    }
}

void DescriptorShare::Released() {
    releases_.fetch_add(1);
    Notify();
}

// A waiter counts itself before it looks at the counts, and a change is counted before the
// waiters are looked at: one of the two sees the other, so no wake-up is lost.
void DescriptorShare::Notify() {
    if (waiting_.load() == 0) {
        return;
    }
    { std::lock_guard lock(mutex_); }
    changed_.notify_all();
}

bool DescriptorShare::WaitForRelease(std::uint64_t before) {
    std::unique_lock lock(mutex_);
    waiting_.fetch_add(1);
    if (going_.fetch_sub(1) == 1) {
        changed_.notify_all(); // another waiter may now be the only job left
    }
    changed_.wait(lock, [&] { return releases_.load() != before || going_.load() == 0; });
    going_.fetch_add(1);
    waiting_.fetch_sub(1);
    return releases_.load() != before;
}

} // namespace tarvel::ui
