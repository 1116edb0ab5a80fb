#pragma once
// Folders dropped on the input list: walked one after the other on a worker thread, so that the
// window keeps answering while a large tree is read, and their files handed to the form on the
// message loop's thread through the desktop, a batch at a time with the window's events between
// two batches. What a folder stands for is the lister's business; this only carries the work
// across the threads, in order, and can forget it. It starts no thread before the first drop.

#include "platform/desktop.h"
#include "ui/folder_listing.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvel::ui {

class FolderDrop {
public:
    // What one folder (as dropped) stands for, with the output folder passed over; called on the
    // worker thread. Once stopped() holds the answer is thrown away, so the lister may end early.
    using Lister =
        std::function<FolderListing(const std::string& folder, const std::string& output_folder,
                                    const std::function<bool()>& stopped)>;
    // Takes a batch on the loop's thread: files under parent (as in FolderListing), and, with a
    // listing's first batch, what of it could not be read.
    using Taker = std::function<void(const std::string& parent, std::vector<std::string> files,
                                     std::vector<EntryFailure> failures)>;

    // Files handed over in one batch: a few milliseconds of adding to a list of 100,000.
    static constexpr std::size_t kFilesPerBatch = 2000;

    // An empty lister walks nothing: dropped folders are then left out.
    FolderDrop(platform::Desktop& desktop, Lister lister, Taker taker);
    // Stops the walk under way at its next folder and waits for the worker to end.
    ~FolderDrop();
    FolderDrop(const FolderDrop&) = delete;
    FolderDrop& operator=(const FolderDrop&) = delete;

    // Walks folders after those still to come; their batches follow from the loop's next turns.
    // Nothing happens where the desktop has no message loop. On the loop's thread, as every
    // call here.
    void Walk(std::vector<std::string> folders, const std::string& output_folder);
    // Forgets every folder still to come: the walk under way stops at its next folder, and
    // nothing more is handed over.
    void Cancel();
    // Whether folders are still being walked or their files handed over.
    [[nodiscard]] bool busy() const { return outstanding_ > 0; }

private:
    struct Job {
        std::string folder;
        std::string output_folder;
        std::uint64_t generation = 0;
    };
    struct Pending {
        FolderListing listing;
        std::size_t next = 0; // the first file not handed over
        bool failures_given = false;
    };

    // Runs task on the loop's thread, unless this is gone by then.
    bool PostToLoop(std::function<void()> task);
    void Enqueue(std::vector<Job> jobs);
    void WorkerLoop();
    // A listing made by the worker reaches the loop's thread.
    void Receive(std::uint64_t generation, FolderListing listing);
    void ScheduleBatch();
    void HandOverBatch();

    platform::Desktop& desktop_;
    Lister lister_;
    Taker taker_;

    // Shared with the worker.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<bool> closing_{false};
    std::thread worker_;

    // The loop's thread only.
    std::deque<Pending> pending_;
    std::size_t outstanding_ = 0; // folders given to Walk and not handed over whole
    bool batch_posted_ = false;
    // Tasks posted to the loop hold a weak reference: one that runs after this is gone does
    // nothing. Only the loop's thread locks it, and only the loop's thread lets it go.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    const std::weak_ptr<int> alive_token_ = alive_;
};

} // namespace tarvel::ui
