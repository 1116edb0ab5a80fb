/*
 * Carries dropped folders from the message loop's thread to one worker and brings their listings
 * back in slices. Walk posts Enqueue, which queues the jobs and starts the worker when there is
 * none; WorkerLoop lists a folder and posts Receive; HandOverBatch then feeds the taker and posts
 * itself again until nothing is pending. Cancel raises generation_, and work that carries an older
 * number is dropped wherever it next surfaces. mutex_ guards jobs_, while the pending listings and
 * their counters stay on the loop's thread and need no lock.
 */
#include "ui/folder_drop.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace tarvel::ui {

FolderDrop::FolderDrop(platform::Desktop& desktop, Lister lister, Taker taker)
    : desktop_(desktop), lister_(std::move(lister)), taker_(std::move(taker)) {}

FolderDrop::~FolderDrop() {
    {
        // Although closing_ is atomic, it is set under the lock: otherwise the worker could test
        // it, miss the change and the notify, and then sleep for good while join waits.
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) {
        worker_.join();
    }
    alive_.reset();
}

bool FolderDrop::PostToLoop(std::function<void()> task) {
    return desktop_.Post([alive = alive_token_, task = std::move(task)] {
        if (alive.lock()) {
            task();
        }
    });
}

void FolderDrop::Walk(std::vector<std::string> folders, const std::string& output_folder) {
    if (!lister_ || folders.empty()) {
        return;
    }
    std::vector<Job> jobs;
    jobs.reserve(folders.size());
    // Taken at the drop, not in Enqueue, so that a Cancel between the two makes these jobs stale.
    const std::uint64_t generation = generation_;
    for (std::string& folder : folders) {
        jobs.push_back({std::move(folder), output_folder, generation});
    }
    const std::size_t count = jobs.size();
    // The walk starts once the drop itself has been answered, so that the file manager that
    // gave it never waits for the walk.
    if (PostToLoop([this, jobs = std::move(jobs)]() mutable { Enqueue(std::move(jobs)); })) {
        // Counted only when the post was accepted; otherwise busy() would stay true with no batch
        // to bring the count down.
        outstanding_ += count;
    }
}

void FolderDrop::Cancel() {
    {
        const std::lock_guard lock(mutex_);
        ++generation_;
        jobs_.clear();
    }
    pending_.clear();
    outstanding_ = 0;
}

void FolderDrop::Enqueue(std::vector<Job> jobs) {
    {
        const std::lock_guard lock(mutex_);
        std::erase_if(jobs, [&](const Job& job) { return job.generation != generation_; });
        if (jobs.empty()) {
            return;
        }
        std::ranges::move(jobs, std::back_inserter(jobs_));
    }
    if (!worker_.joinable()) {
        worker_ = std::thread([this] { WorkerLoop(); });
    }
    wake_.notify_all();
}

void FolderDrop::WorkerLoop() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return closing_ || !jobs_.empty(); });
            if (closing_) {
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        const std::function<bool()> stopped = [&] {
            return closing_ || generation_ != job.generation;
        };
        // Called without the lock, so that Enqueue and Cancel on the loop's thread don't wait for
        // a long walk.
        FolderListing listing = lister_(job.folder, job.output_folder, stopped);
        if (stopped()) {
            continue;
        }
        PostToLoop([this, generation = job.generation, listing = std::move(listing)]() mutable {
            Receive(generation, std::move(listing));
        });
    }
}

void FolderDrop::Receive(std::uint64_t generation, FolderListing listing) {
    if (generation != generation_) {
        return; // cancelled after the worker listed it
    }
    pending_.push_back({std::move(listing)});
    ScheduleBatch();
}

void FolderDrop::ScheduleBatch() {
    if (batch_posted_ || pending_.empty()) {
        return;
    }
    batch_posted_ = PostToLoop([this] { HandOverBatch(); });
}

void FolderDrop::HandOverBatch() {
    batch_posted_ = false;
    if (pending_.empty()) {
        return; // cancelled meanwhile
    }
    Pending& front = pending_.front();
    std::vector<std::string>& files = front.listing.files;
    // With 4500 files the batches end at 2000, 4000 and 4500. An empty listing gives end 0, equal
    // to its size, so it still reaches the taker once, with its failures.
    const std::size_t end = std::min(files.size(), front.next + kFilesPerBatch);
    const auto first = files.begin() + static_cast<std::ptrdiff_t>(front.next);
    std::vector<std::string> batch(
        std::make_move_iterator(first),
        std::make_move_iterator(files.begin() + static_cast<std::ptrdiff_t>(end)));
    front.next = end;
    std::vector<EntryFailure> failures;
    if (!std::exchange(front.failures_given, true)) {
        failures = std::move(front.listing.failures);
    }
    // The parent is copied: the taker may cancel, which forgets the listing it stands in.
    const std::string parent = front.listing.parent;
    // Settled before the taker runs: if that cancels, outstanding_ becomes 0, and a decrement
    // afterwards would wrap round to a huge count.
    if (end == files.size()) {
        pending_.pop_front();
        --outstanding_;
    }
    taker_(parent, std::move(batch), std::move(failures));
    ScheduleBatch();
}

} // namespace tarvel::ui
