/*
 * Lets several threads convert the entries of one list while each output is judged as if the
 * entries ran one by one. FinishAndTake gives a worker the next entry and the unfinished ones
 * before it, and Check uses that list to decide whether the output may be written. The states, the
 * waiters and the rules are shared under one mutex. An entry waits only for lower-numbered ones,
 * so the lowest unfinished entry never waits here and no circle of waits can form.
 */
#include "ui/entry_order.h"

#include "ui/run_output_guard.h"

#include <algorithm>
#include <exception>

namespace tarvel::ui {
namespace {

using files::FileIdentity;

files::Error StoppedWaiting(const std::string& output_path) {
    return files::Error{"convert", output_path, "the run stopped before it began"};
}

} // namespace

// Lowers ASCII letters and folds each run of non-ASCII bytes into one byte 0x80, so that names a
// file system may treat as equal get equal keys: "É.TXT" and "é.txt" hash the same string. A false
// match costs only a wait and another look in Check.
std::uint64_t CollisionKey(std::string_view name) {
    std::string key;
    key.reserve(name.size());
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80U) {
            if (key.empty() || key.back() != '\x80') {
                key += '\x80';
            }
            continue;
        }
        key += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte);
    }
    return std::hash<std::string>{}(key);
}

EntryOrder::EntryOrder(std::size_t count, RunOutputGuard& rules, std::atomic<bool>& stop,
                       HaltedWorkers& halted)
    : states_(count), rules_(rules), stop_(stop), halted_(halted) {
    wants_identity_.store(rules_.WantsIdentity());
}

// Goes on with as many threads as could be started; with none, the work runs on the calling thread
// and hand_over is not called. The jthreads are joined on return, so their references to work stay
// valid.
void EntryOrder::RunWorkers(std::size_t workers, const std::function<void(std::size_t)>& work,
                            const std::function<bool()>& hand_over, std::chrono::milliseconds every,
                            const StartThread& start) {
    std::vector<std::jthread> threads;
    for (std::size_t w = 0; w < workers; ++w) {
        try {
            threads.push_back(start([this, &work, w] {
                work(w);
                WorkerEnded();
            }));
        } catch (const std::exception&) { // std::system_error: no thread to be had
            break;
        }
    }
    if (threads.empty()) {
        work(0); // no thread at all: the entries are converted here
        return;
    }
    while (!WaitWorkersEnded(threads.size(), every)) {
        if (hand_over()) {
            stop_.store(true);
            // WakeAll takes mutex_, so a waiter either sees stop_ set before it sleeps or is
            // already asleep and gets the notification.
            WakeAll();
        }
    }
}

std::optional<std::size_t> EntryOrder::FinishAndTake(std::optional<std::size_t> finished,
                                                     std::vector<std::size_t>& earlier) {
    std::unique_lock lock(mutex_);
    if (finished) {
        FinishLocked(lock, *finished);
    }
    if (next_ == states_.size() || stop_.load()) {
        return std::nullopt;
    }
    const std::size_t entry = next_++;
    earlier.assign(unfinished_.begin(), unfinished_.end());
    unfinished_.insert(entry);
    return entry;
}

std::size_t EntryOrder::taken() {
    std::lock_guard lock(mutex_);
    return next_;
}

// Waits until the entries in earlier are decided, then looks for conflicts, and only then asks the
// rules. An error with look_again set is no refusal: the run stopped, or what the caller looked up
// may be out of date.
std::optional<files::Error>
EntryOrder::Check(std::size_t entry, std::uint64_t key, std::vector<std::size_t>& earlier,
                  const std::string& output_path, const std::optional<FileIdentity>& existing,
                  bool through_link, const FileIdentity& input, bool& look_again) {
    std::unique_lock lock(mutex_);
    const auto all_decided = [&] {
        return std::ranges::all_of(earlier, [&](std::size_t j) { return states_[j].decided; });
    };
    Wait(
        lock, [&] { return stop_.load() || all_decided(); },
        [&] { return LastUndecided(earlier); });
    if (!all_decided()) { // stopped while waiting: the entry was not started
        look_again = true;
        return StoppedWaiting(output_path);
    }
    std::vector<std::size_t> conflicting;
    for (const std::size_t j : earlier) {
        const State& other = states_[j];
        // An earlier entry replaces the file that this one reads or would overwrite.
        const bool replaces_seen =
            other.replaces && (*other.replaces == input || *other.replaces == existing);
        if (through_link || other.key == key || replaces_seen) {
            conflicting.push_back(j);
        }
    }
    // A run one after the other looks up the inputs once every entry before is done.
    if (conflicting.empty() && rules_.LooksUpInputs(existing)) {
        if (!WaitFinished(lock, earlier)) {
            look_again = true;
            return StoppedWaiting(output_path);
        }
        earlier.clear();
    }
    if (!conflicting.empty()) {
        // Finished entries leave unfinished_, so unless a stop cut the wait short, the new list
        // cannot raise the same conflict again.
        WaitFinished(lock, conflicting);
        earlier = Unfinished(entry);
        look_again = true;
        return files::Error{"convert", output_path, "the entries before it changed its files"};
    }
    std::optional<files::Error> refused = rules_.Check(output_path, existing, through_link, input);
    wants_identity_.store(rules_.WantsIdentity());
    State& state = states_[entry];
    state.key = key;
    state.decided = true;
    // A refused entry is decided too, which releases the later ones, but it replaces nothing.
    if (!refused) {
        state.replaces = existing;
    }
    Notify(entry);
    return refused;
}

void EntryOrder::Written(std::size_t entry, const std::string& output_path,
                         const std::optional<FileIdentity>& output) {
    std::lock_guard lock(mutex_);
    rules_.WrittenFor(entry, output_path, output);
    wants_identity_.store(rules_.WantsIdentity());
}

void EntryOrder::WaitForEarlier(std::vector<std::size_t>& earlier) {
    std::unique_lock lock(mutex_);
    (void)WaitFinished(lock, earlier); // a stop is seen by the worker
    earlier.clear();
}

void EntryOrder::WakeAll() {
    std::lock_guard lock(mutex_);
    for (Waiter* waiter : waiters_) {
        waiter->woken.notify_one();
    }
}

void EntryOrder::WorkerEnded() {
    {
        std::lock_guard lock(mutex_);
        ++workers_ended_;
    }
    ended_.notify_all();
}

bool EntryOrder::WaitWorkersEnded(std::size_t workers, std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    return ended_.wait_for(lock, wait, [&] { return workers_ended_ == workers; });
}

// Each waiter sleeps on its own condition variable and names one entry to watch, so a change wakes
// few threads. The watched entry is set under the mutex that Notify's callers hold, so no wake-up
// falls between the test and the sleep. Halted and Going bracket the sleep, so that a sleeping
// worker is not counted as one going on.
template <class Done, class Watch>
void EntryOrder::Wait(std::unique_lock<std::mutex>& lock, Done done, Watch watch) {
    if (done()) {
        return;
    }
    Waiter waiter;
    waiters_.push_back(&waiter);
    halted_.Halted();
    while (!done()) {
        waiter.watched = watch();
        waiter.woken.wait(lock);
    }
    halted_.Going();
    std::erase(waiters_, &waiter);
}

void EntryOrder::Notify(std::size_t entry) {
    for (Waiter* waiter : waiters_) {
        if (waiter->watched == entry) {
            waiter->woken.notify_one();
        }
    }
}

// Entries are decided nearly in list order: the last undecided one is the one to wait for.
std::size_t EntryOrder::LastUndecided(const std::vector<std::size_t>& entries) const {
    // With 4 and 5 undecided this gives 5; if 5 is decided first, Wait asks again and gets 4.
    std::size_t last = 0;
    for (const std::size_t j : entries) {
        if (!states_[j].decided) {
            last = std::max(last, j);
        }
    }
    return last;
}

std::size_t EntryOrder::FirstUnfinished(const std::vector<std::size_t>& entries) const {
    for (const std::size_t j : entries) {
        if (!states_[j].finished) {
            return j;
        }
    }
    return 0;
}

void EntryOrder::FinishLocked(std::unique_lock<std::mutex>& /*lock*/, std::size_t entry) {
    // An entry that failed before Check decided it must count as decided here, or later ones would
    // wait for it without end.
    states_[entry].decided = true;
    states_[entry].finished = true;
    unfinished_.erase(entry);
    Notify(entry);
}

bool EntryOrder::WaitFinished(std::unique_lock<std::mutex>& lock,
                              const std::vector<std::size_t>& entries) {
    const auto all_finished = [&] {
        return std::ranges::all_of(entries, [&](std::size_t j) { return states_[j].finished; });
    };
    Wait(
        lock, [&] { return stop_.load() || all_finished(); },
        [&] { return FirstUnfinished(entries); });
    // True even after a stop if the entries had all finished by then.
    return all_finished();
}

// Relies on the ascending order of unfinished_: from 2, 5 and 8, with before at 8, it gives 2 and
// 5.
std::vector<std::size_t> EntryOrder::Unfinished(std::size_t before) const {
    std::vector<std::size_t> entries;
    for (auto it = unfinished_.begin(); it != unfinished_.end() && *it < before; ++it) {
        entries.push_back(*it);
    }
    return entries;
}

} // namespace tarvel::ui
