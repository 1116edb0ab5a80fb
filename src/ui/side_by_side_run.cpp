#include "ui/side_by_side_run.h"

#include "convert/mod_tarvel.h"
#include "convert/progress.h"
#include "files/file_access.h"
#include "files/output_subfolders.h"
#include "platform/unattended_desktop.h"
#include "ui/descriptor_room.h"
#include "ui/descriptor_share.h"
#include "ui/entry_order.h"
#include "ui/entry_outcome.h"
#include "ui/input_entry.h"
#include "ui/input_list.h"
#include "ui/job_system_calls.h"
#include "ui/list_box.h"
#include "ui/run_output_guard.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tarvel::ui {
namespace {

// A file converted with full buffers holds about eight of them (its input, four slots read
// ahead, its output and two queued to be written behind): the workers share room for a few such
// files, and any other file is converted with small buffers, which keep their read-ahead and
// write-behind. A file smaller than a small buffer gets the same buffers either way.
constexpr std::size_t kLargeBuffer = files::FileAccess::kDefaultBufferSize;
constexpr std::size_t kSmallBuffer = std::size_t{64} << 10;
constexpr std::size_t kLargeSet = 8 * kLargeBuffer;
constexpr std::size_t kSharedBudget = std::size_t{32} << 20;
constexpr std::ptrdiff_t kLargeSets = kSharedBudget / kLargeSet;

// How often the calling thread hands over while the workers run: the progress line and a quit.
constexpr auto kHandOverEvery = std::chrono::milliseconds(5);

// A worker's desktop: hand-overs do nothing (the calling thread draws the progress), and a quit
// is asked for once the calling thread has seen one. Each look at the quit also tells the
// calling thread how far the worker has got.
class WorkerDesktop final : public platform::UnattendedDesktop {
public:
    WorkerDesktop(std::atomic<bool>& stop, const std::function<bool()>& quit_anywhere,
                  const convert::Progress& progress, std::atomic<std::int64_t>& bytes_done)
        : stop_(stop), quit_anywhere_(quit_anywhere), progress_(progress), bytes_done_(bytes_done) {
    }

    [[nodiscard]] bool QuitRequested() const override {
        bytes_done_.store(progress_.bytes_done, std::memory_order_relaxed);
        if (!stop_.load() && quit_anywhere_ && quit_anywhere_()) {
            stop_.store(true); // the other workers stop at their next look
        }
        return stop_.load();
    }

private:
    std::atomic<bool>& stop_;
    const std::function<bool()>& quit_anywhere_;
    const convert::Progress& progress_;
    std::atomic<std::int64_t>& bytes_done_;
};

// The large buffer sets not in use. Taking one never waits (a worker without one converts with
// small buffers), so it is a counter, not a semaphore: std::counting_semaphore's try_acquire
// spins and yields the processor when none is left, which every small file would pay for.
class LargeSets {
public:
    explicit LargeSets(std::ptrdiff_t count) : free_(count) {}

    bool TryTake() {
        std::ptrdiff_t free = free_.load(std::memory_order_relaxed);
        while (free > 0) {
            if (free_.compare_exchange_weak(free, free - 1, std::memory_order_acquire)) {
                return true;
            }
        }
        return false;
    }
    void Give() { free_.fetch_add(1, std::memory_order_release); }

private:
    std::atomic<std::ptrdiff_t> free_;
};

struct Failure {
    std::size_t entry;
    files::Error error;
};

struct Shared {
    const SideBySideRun& run;
    EntryOrder& order;
    // What became of each entry; nothing for one not started.
    std::vector<std::optional<EntryOutcome>>& outcomes;
    LargeSets& large_sets;
    std::atomic<bool>& stop;
    DescriptorShare& descriptors;
};

class Worker {
public:
    // folder: the output folder the worker writes through, for the whole run (nothing: each
    // entry opens its own); own_folder, when it opened one of its own.
    // kept_folders: how many subfolders of a tree's copies it keeps open.
    Worker(Shared shared, std::size_t kept_folders, files::OutputFolder* folder,
           std::optional<files::OutputFolder> own_folder = std::nullopt)
        : shared_(shared), calls_(shared.run.files.calls(), shared.descriptors, &subfolders_),
          large_files_(calls_.calls(), kLargeBuffer), small_files_(calls_.calls(), kSmallBuffer),
          subfolders_(kept_folders), own_folder_(std::move(own_folder)),
          folder_(own_folder_ ? &*own_folder_ : folder),
          desktop_(shared.stop, shared.run.quit_requested_anywhere, progress_, bytes_done_),
          guard_(shared.order) {}

    void Run() {
        std::vector<std::size_t> earlier;
        std::optional<std::size_t> entry;
        while ((entry = shared_.order.FinishAndTake(entry, earlier))) {
            shared_.descriptors.Going();
            Convert(*entry, earlier);
            shared_.descriptors.Halted();
            (void)desktop_.QuitRequested(); // a stop signal that came stops the taking too
        }
        bytes_done_.store(progress_.bytes_done, std::memory_order_relaxed);
    }

    [[nodiscard]] std::int64_t bytes_done() const {
        return bytes_done_.load(std::memory_order_relaxed);
    }

    // The failures of this worker's entries, in the order it converted them.
    [[nodiscard]] std::vector<Failure>& failures() { return failures_; }

private:
    void Convert(std::size_t entry, std::vector<std::size_t>& earlier) {
        const std::string& text = shared_.run.list.item(static_cast<std::int64_t>(entry));
        const std::optional<InputEntryParts> parts = SplitInputEntry(text);
        if (!parts) {
            Record(entry, NotAnInputEntry(text));
            return;
        }
        const bool large = shared_.large_sets.TryTake();
        convert::ConvertServices services = ServicesFor(entry, large);
        const std::optional<files::Result<convert::Outcome>> result =
            ConvertInTurn(entry, *parts, services, earlier);
        if (large) {
            shared_.large_sets.Give();
        }
        if (result) {
            Record(entry, *result);
        }
    }

    // The services of one entry's conversion, with large buffers when it got a set of them.
    convert::ConvertServices ServicesFor(std::size_t entry, bool large) {
        const SideBySideRun& run = shared_.run;
        convert::ConvertServices services{.files = large ? large_files_ : small_files_,
                                          .desktop = desktop_,
                                          .kernels = run.kernels,
                                          .progress = &progress_,
                                          .guard = &guard_,
                                          .output_folder = folder_,
                                          .subfolders = &subfolders_,
                                          .umask = run.umask,
                                          .keep_date = run.keep_date,
                                          .add_final_line_break = run.add_final_line_break,
                                          .given_encoding = run.given_encoding};
        services.copy_binary_unchanged =
            (run.list.item_data(static_cast<std::int64_t>(entry)) & kCopyBinaryUnchanged) != 0;
        return services;
    }

    // Converts the entry in its turn: again when the entries before it may have changed its
    // files meanwhile. Nothing when a stop came before its output was let through: the entry
    // was not started.
    std::optional<files::Result<convert::Outcome>>
    ConvertInTurn(std::size_t entry, const InputEntryParts& parts,
                  convert::ConvertServices& services, std::vector<std::size_t>& earlier) {
        const SideBySideRun& run = shared_.run;
        const std::string output_path = run.folder + parts.name;
        const std::uint64_t key = CollisionKey(parts.name);
        for (;;) {
            guard_.Start(entry, key, earlier);
            files::Result<convert::Outcome> result =
                ConvertEntry(run.convert_entry, run.lf_to_crlf, parts.path, output_path, services);
            if (shared_.stop.load()) {
                if (guard_.look_again() || (!result && !guard_.checked())) {
                    return std::nullopt;
                }
                return result;
            }
            if (guard_.look_again()) {
                continue;
            }
            // A failure before the checks may come from an entry before that was not done yet
            // (an input that is its output): it is tried again once they are.
            if (!result && !guard_.checked() && !earlier.empty()) {
                shared_.order.WaitForEarlier(earlier);
                continue;
            }
            return result;
        }
    }

    void Record(std::size_t entry, const files::Result<convert::Outcome>& result) {
        shared_.outcomes[entry] = OutcomeOf(result);
        if (!result) {
            failures_.push_back({entry, result.error()});
        }
    }

    Shared shared_;
    JobSystemCalls calls_; // lets go of subfolders_ when the descriptors run short
    files::FileAccess large_files_;
    files::FileAccess small_files_;
    // After calls_, which its folders close through.
    files::OutputSubfolders subfolders_;
    std::optional<files::OutputFolder> own_folder_;
    files::OutputFolder* folder_;
    convert::Progress progress_;
    std::atomic<std::int64_t> bytes_done_{0};
    WorkerDesktop desktop_;
    WorkerGuard guard_;
    std::vector<Failure> failures_;
};

// Adds the outcomes to the report in list order, as the run one after the other does.
void Report(const ListBox& list, const std::vector<std::optional<EntryOutcome>>& outcomes,
            std::vector<Failure> failures, RunReport& report) {
    std::ranges::sort(failures, {}, &Failure::entry);
    auto failure = failures.begin();
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        if (!outcomes[i]) {
            continue;
        }
        files::Error error;
        if (*outcomes[i] == EntryOutcome::kFailed) {
            assert(failure != failures.end() && failure->entry == i && "a failure has its reason");
            error = std::move(failure->error);
            ++failure;
        }
        // Every worker has stopped already: a stopped entry only names the stop.
        AddToReport(report, list.item(static_cast<std::int64_t>(i)), *outcomes[i],
                    std::move(error));
    }
}

// As many workers as asked for, as there are entries, and as the descriptors allow. The first
// writes through the run's folder; each other holds the output folder open for itself, from the
// start of the run, and is left out when it does not open (the descriptors ran short after all).
// Without the run's folder (it would not open) one worker converts, as one after the other does.
std::vector<std::unique_ptr<Worker>> MakeWorkers(const Shared& shared, std::size_t entries) {
    const SideBySideRun& run = shared.run;
    const int asked = static_cast<int>(
        std::clamp<std::int64_t>(std::min(run.jobs, kMostJobs), 1,
                                 std::max<std::int64_t>(1, static_cast<std::int64_t>(entries))));
    const int count =
        JobsThatFit(asked, FreeDescriptors(DescriptorsOfJobs(asked) + kSpareDescriptors));
    const auto kept_folders = static_cast<std::size_t>(KeptFoldersThatFit(
        count,
        FreeDescriptors(DescriptorsOfJobs(count) + kSpareDescriptors + count * kMostKeptFolders)));
    std::vector<std::unique_ptr<Worker>> workers;
    workers.push_back(std::make_unique<Worker>(shared, kept_folders, run.output_folder));
    while (run.output_folder != nullptr && std::ssize(workers) < count) {
        files::Result<files::OutputFolder> folder = run.files.OpenFolder(run.folder);
        if (!folder) {
            break;
        }
        folder.value().set_fresh(run.fresh_folder);
        workers.push_back(
            std::make_unique<Worker>(shared, kept_folders, nullptr, std::move(folder).value()));
    }
    return workers;
}

std::vector<Failure> FailuresOf(const std::vector<std::unique_ptr<Worker>>& workers) {
    std::vector<Failure> failures;
    for (const auto& worker : workers) {
        std::ranges::move(worker->failures(), std::back_inserter(failures));
    }
    return failures;
}

} // namespace

void RunSideBySide(const SideBySideRun& run, RunReport& report) {
    // The list stays as it is during the run: the workers read its entries as they come up.
    const auto entries = static_cast<std::size_t>(run.list.count());
    RunOutputGuard rules(run.list, run.files, run.folder);
    std::atomic<bool> stop{false};
    DescriptorShare descriptors;
    EntryOrder order(entries, rules, stop, descriptors);
    std::vector<std::optional<EntryOutcome>> outcomes(entries);
    LargeSets large_sets(std::max<std::ptrdiff_t>(1, kLargeSets));
    const Shared shared{run, order, outcomes, large_sets, stop, descriptors};

    const std::vector<std::unique_ptr<Worker>> workers = MakeWorkers(shared, entries);
    const auto hand_over = [&] {
        run.progress.entry_number = static_cast<std::int64_t>(order.taken());
        run.progress.bytes_done = 0;
        for (const auto& worker : workers) {
            run.progress.bytes_done += worker->bytes_done();
        }
        run.desktop.ProcessPendingEvents();
        return stop.load() || run.desktop.QuitRequested();
    };
    order.RunWorkers(
        workers.size(), [&](std::size_t w) { workers[w]->Run(); }, hand_over, kHandOverEvery,
        [](std::function<void()> work) { return std::jthread(std::move(work)); });
    run.progress.entry_number = static_cast<std::int64_t>(order.taken());

    Report(run.list, outcomes, FailuresOf(workers), report);
    report.stopped = stop.load();
}

} // namespace tarvel::ui
