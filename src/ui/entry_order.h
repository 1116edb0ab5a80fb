#pragma once
// The order that workers converting entries side by side keep, so that the run's outcome is that
// of one after the other: each worker takes the next entry; an entry's output is let through or
// refused only once every entry before it is decided; an entry whose files the unfinished
// entries before it could change (the same name but for letter case, a file they replace, a
// link at its output's name) waits for them and looks at its files again; the inputs are looked
// up only once the entries before are done; and a stop wakes every waiting worker. It converts
// nothing itself: the workers do, and ask it through their WorkerGuard.

#include "convert/mod_tarvel.h"
#include "files/file_identity.h"
#include "files/result.h"
#include "ui/halted_workers.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tarvel::ui {

class RunOutputGuard;

// Names that may name one file on a file system that ignores letter case get one key: ASCII
// letters folded, and every run of other characters taken as one, whatever they fold to. Kept as
// a hash, so that a list of any length costs little; two names that merely share a hash wait for
// each other, which changes nothing but the time.
[[nodiscard]] std::uint64_t CollisionKey(std::string_view name);

// Starts a thread that runs work, or throws std::system_error when the system has none to give,
// as std::jthread does.
using StartThread = std::function<std::jthread(std::function<void()>)>;

// Which entries are taken, decided and finished, and the rules of the run, shared by the
// workers. An entry is decided once its output is let through or refused; from then on what its
// output will replace is known.
class EntryOrder {
public:
    EntryOrder(std::size_t count, RunOutputGuard& rules, std::atomic<bool>& stop,
               HaltedWorkers& halted);

    // Runs work(w) for every worker w below `workers`, each on a thread of its own, as many as
    // threads can be had for (none at all: work(0) runs here). Meanwhile hand_over is called
    // here every `every`; once it answers a stop, every waiting worker is woken to see it.
    void RunWorkers(std::size_t workers, const std::function<void(std::size_t)>& work,
                    const std::function<bool()>& hand_over, std::chrono::milliseconds every,
                    const StartThread& start);

    // Finishes the entry a worker had (if any) and takes the next, with in earlier the entries
    // before it that are not finished; nothing once every entry is taken or the run stops.
    std::optional<std::size_t> FinishAndTake(std::optional<std::size_t> finished,
                                             std::vector<std::size_t>& earlier);

    [[nodiscard]] std::size_t taken();

    // The guard's check of entry `entry`, whose look at its files began while the entries in
    // earlier were not finished. An earlier entry whose output could change what this one saw
    // (the same name but for letter case, a file it replaces, a link at this output's name)
    // is waited for; then look_again is set, earlier is what is still unfinished, and the
    // answer is to be thrown away.
    std::optional<files::Error>
    Check(std::size_t entry, std::uint64_t key, std::vector<std::size_t>& earlier,
          const std::string& output_path, const std::optional<files::FileIdentity>& existing,
          bool through_link, const files::FileIdentity& input, bool& look_again);

    [[nodiscard]] bool WantsIdentity() const { return wants_identity_.load(); }

    // The output of entry `entry` is complete.
    void Written(std::size_t entry, const std::string& output_path,
                 const std::optional<files::FileIdentity>& output);

    // Waits until every entry in earlier is finished; then none before the entry is left.
    void WaitForEarlier(std::vector<std::size_t>& earlier);

    // Wakes every waiting worker to look at the stop.
    void WakeAll();

private:
    struct State {
        std::uint64_t key = 0; // its CollisionKey, once decided
        bool decided = false;
        bool finished = false;
        std::optional<files::FileIdentity> replaces; // what its output replaces, once decided
    };

    // A waiting worker, woken only by a change of the entry it watches (or a stop): with many
    // workers, waking all of them at every change costs more than the work itself.
    struct Waiter {
        std::size_t watched = 0;
        std::condition_variable woken;
    };

    // Waits until done(); watch() names an entry whose change may end the wait, looked at anew
    // after each wake-up. A worker that waits here closes no descriptor meanwhile, so none waits
    // for it to close one.
    template <class Done, class Watch>
    void Wait(std::unique_lock<std::mutex>& lock, Done done, Watch watch);
    void Notify(std::size_t entry);

    [[nodiscard]] std::size_t LastUndecided(const std::vector<std::size_t>& entries) const;
    [[nodiscard]] std::size_t FirstUnfinished(const std::vector<std::size_t>& entries) const;
    void FinishLocked(std::unique_lock<std::mutex>& lock, std::size_t entry);
    // Answers whether they are finished: false when the run stopped first.
    bool WaitFinished(std::unique_lock<std::mutex>& lock, const std::vector<std::size_t>& entries);
    [[nodiscard]] std::vector<std::size_t> Unfinished(std::size_t before) const;

    // A worker has ended; WaitWorkersEnded answers whether all have, waiting at most `wait`.
    void WorkerEnded();
    bool WaitWorkersEnded(std::size_t workers, std::chrono::milliseconds wait);

    std::mutex mutex_;
    std::condition_variable ended_; // a worker ended (for the calling thread only)
    std::vector<State> states_;
    std::set<std::size_t> unfinished_; // taken and not finished: one per worker at most
    std::size_t next_ = 0;
    std::size_t workers_ended_ = 0;
    std::vector<Waiter*> waiters_; // workers in Wait
    std::atomic<bool> wants_identity_{true};
    RunOutputGuard& rules_;
    std::atomic<bool>& stop_;
    HaltedWorkers& halted_;
};

// One worker's view of the run's rules, for the entry it converts.
class WorkerGuard final : public convert::OutputGuard {
public:
    explicit WorkerGuard(EntryOrder& order) : order_(order) {}

    // A look at the entry's files begins (again).
    void Start(std::size_t entry, std::uint64_t key, std::vector<std::size_t>& earlier) {
        entry_ = entry;
        key_ = key;
        earlier_ = &earlier;
        checked_ = false;
        look_again_ = false;
    }

    std::optional<files::Error> Check(const std::string& output_path,
                                      const std::optional<files::FileIdentity>& existing,
                                      bool through_link,
                                      const files::FileIdentity& input) override {
        checked_ = true;
        return order_.Check(entry_, key_, *earlier_, output_path, existing, through_link, input,
                            look_again_);
    }
    [[nodiscard]] bool WantsIdentity() const override { return order_.WantsIdentity(); }
    void Written(const std::string& output_path,
                 const std::optional<files::FileIdentity>& output) override {
        order_.Written(entry_, output_path, output);
    }

    [[nodiscard]] bool checked() const { return checked_; }
    [[nodiscard]] bool look_again() const { return look_again_; }

private:
    EntryOrder& order_;
    std::size_t entry_ = 0;
    std::uint64_t key_ = 0;
    std::vector<std::size_t>* earlier_ = nullptr;
    bool checked_ = false;
    bool look_again_ = false;
};

} // namespace tarvel::ui
