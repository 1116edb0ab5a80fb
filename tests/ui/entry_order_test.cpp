// The order that workers side by side keep: each safeguard that makes the run's outcome that of
// one after the other, with the workers held where the order makes them wait. Whether a worker
// waits is seen when it halts in the order, never by how long it takes.

#include "ui/entry_order.h"

#include "files/file_access.h"
#include "files/system_calls.h"
#include "support/temp_folder.h"
#include "ui/input_entry.h"
#include "ui/list_box.h"
#include "ui/run_output_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace tarvel::ui {
namespace {

using files::FileIdentity;

// Tells the test when a worker halts in the order to wait, and when a call into the order has
// answered.
class Halts final : public HaltedWorkers {
public:
    void Halted() override {
        std::lock_guard lock(mutex_);
        ++halts_;
        ++waiting_;
        changed_.notify_all();
    }
    void Going() override {
        std::lock_guard lock(mutex_);
        --waiting_;
        changed_.notify_all();
    }
    void Answered() {
        std::lock_guard lock(mutex_);
        answered_ = true;
        changed_.notify_all();
    }
    // Waits until a call halts (once more than `halts_before` times in all) or answers, and
    // says whether it halted.
    bool HaltedBeforeAnswering(int halts_before) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return halts_ > halts_before || answered_; });
        return halts_ > halts_before;
    }
    [[nodiscard]] int halts() {
        std::lock_guard lock(mutex_);
        return halts_;
    }
    [[nodiscard]] int waiting() {
        std::lock_guard lock(mutex_);
        return waiting_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int halts_ = 0;
    int waiting_ = 0;
    bool answered_ = false;
};

TEST(CollisionKeyTest, NamesThatMayNameOneFileShareAKey) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"a.txt", "a.txt", true},
        {"Read Me.TXT", "read me.txt", true},
        {"\xc3\xa9.txt", "\xc3\xa8.txt", true},         // é and è
        {"\xc3\xa9\xc3\xa9.txt", "\xc3\x89.txt", true}, // éé and É: any run of other letters
        {"a.txt", "b.txt", false},
        {"a.txt", "a.txt ", false},
        {"a.txt", "a_txt", false},
        {"\xc3\xa9.txt", "e.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(c.same, CollisionKey(c.a) == CollisionKey(c.b));
    }
}

// A run's order over a list of entries named `names`, whose inputs lie in src/ (none exists
// until a test makes it) and whose outputs go into out/.
class EntryOrderTest : public ::testing::Test {
protected:
    // A fresh run over them (a test may make several, one after the other).
    void MakeOrder(const std::vector<std::string>& names) {
        order_.reset();
        std::filesystem::create_directories(root_ / "src");
        std::filesystem::create_directories(root_ / "out");
        list_.Clear();
        for (const std::string& name : names) {
            list_.AddItem(MakeInputEntry(root_ / "src/", name));
        }
        names_ = names;
        stop_.store(false);
        halts_ = std::make_unique<Halts>();
        rules_ = std::make_unique<RunOutputGuard>(list_, files_, root_ / "out/");
        order_ = std::make_unique<EntryOrder>(names.size(), *rules_, stop_, *halts_);
    }

    // Takes the next entry for a worker; earlier gets the unfinished entries before it.
    std::size_t Take(std::vector<std::size_t>& earlier) {
        const std::optional<std::size_t> entry = order_->FinishAndTake(std::nullopt, earlier);
        EXPECT_TRUE(entry.has_value());
        return entry.value_or(0);
    }
    void Finish(std::size_t entry) {
        std::vector<std::size_t> earlier;
        (void)order_->FinishAndTake(entry, earlier);
    }

    struct Answer {
        std::optional<files::Error> refused;
        bool look_again = false;
    };
    // Entry `entry`'s check, here.
    Answer Check(std::size_t entry, std::vector<std::size_t>& earlier,
                 const std::optional<FileIdentity>& existing, bool through_link,
                 const FileIdentity& input) {
        Answer answer;
        answer.refused = order_->Check(entry, CollisionKey(names_[entry]), earlier,
                                       root_ / ("out/" + names_[entry]), existing, through_link,
                                       input, answer.look_again);
        return answer;
    }

    // Entry `entry`'s check on a worker thread of its own; Wait() joins it.
    class PendingCheck {
    public:
        PendingCheck(EntryOrderTest& test, std::size_t entry, std::vector<std::size_t>& earlier,
                     std::optional<FileIdentity> existing, bool through_link, FileIdentity input)
            : thread_([&test, &earlier, this, entry, existing, through_link, input] {
                  answer_ = test.Check(entry, earlier, existing, through_link, input);
                  test.halts_->Answered();
              }) {}
        Answer Wait() {
            thread_.join();
            return answer_;
        }

    private:
        Answer answer_;
        std::jthread thread_;
    };

    FileIdentity IdentityOf(const std::string& path) {
        return files_.Identity(path).value().value();
    }

    testing::TempFolder root_;
    ListBox list_{false};
    files::PosixSystemCalls calls_;
    files::FileAccess files_{calls_};
    std::atomic<bool> stop_{false};
    std::unique_ptr<Halts> halts_;
    std::unique_ptr<RunOutputGuard> rules_;
    std::vector<std::string> names_;
    std::unique_ptr<EntryOrder> order_;
};

// Files as the conversions would report them: the entries' inputs and files found at outputs.
constexpr FileIdentity kFirstInput{1, 1};
constexpr FileIdentity kSecondInput{1, 2};
constexpr FileIdentity kFound{1, 10};
constexpr FileIdentity kOther{1, 11};

// An entry whose files an unfinished entry before it could change waits until that one is done,
// and then looks at its files again: the first one's output may stand where it looked.
TEST_F(EntryOrderTest, AnEntryWhoseFilesAnEarlierOneChangesWaitsAndLooksAgain) {
    struct Case {
        const char* what;
        const char* first;
        std::optional<FileIdentity> first_replaces;
        const char* second;
        std::optional<FileIdentity> second_finds;
        bool through_link;
        FileIdentity second_input;
        bool waits;
    };
    const Case cases[] = {
        {"other names", "a.txt", std::nullopt, "b.txt", std::nullopt, false, kSecondInput, false},
        {"the same name", "a.txt", std::nullopt, "a.txt", std::nullopt, false, kSecondInput, true},
        {"one name but for letter case", "a.txt", std::nullopt, "A.TXT", std::nullopt, false,
         kSecondInput, true},
        {"a link at its output's name", "a.txt", std::nullopt, "b.txt", kOther, true, kSecondInput,
         true},
        {"its input is the file the first replaces", "a.txt", kFound, "b.txt", std::nullopt, false,
         kFound, true},
        {"its output is another name of the file the first replaces", "a.txt", kFound, "b.txt",
         kFound, false, kSecondInput, true},
        {"the first replaces a file it neither reads nor meets", "a.txt", kFound, "b.txt",
         std::nullopt, false, kSecondInput, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeOrder({c.first, c.second});
        std::vector<std::size_t> first_earlier;
        std::vector<std::size_t> second_earlier;
        ASSERT_EQ(0U, Take(first_earlier));
        ASSERT_EQ(1U, Take(second_earlier));
        const Answer first = Check(0, first_earlier, c.first_replaces, false, kFirstInput);
        ASSERT_FALSE(first.refused.has_value()) << first.refused->reason;

        const int halts = halts_->halts();
        PendingCheck second(*this, 1, second_earlier, c.second_finds, c.through_link,
                            c.second_input);
        const bool waited = halts_->HaltedBeforeAnswering(halts);
        EXPECT_EQ(c.waits, waited);
        if (waited) {
            Finish(0);
        }
        const Answer answer = second.Wait();
        EXPECT_EQ(c.waits, answer.look_again);
        EXPECT_EQ(c.waits, answer.refused.has_value()); // a look again's answer is thrown away
        if (c.waits) {
            EXPECT_TRUE(second_earlier.empty()) << "it looks again with nothing left before it";
        }
    }
}

// Each entry is decided only after every entry before it: what those will replace is known by
// then, so a later entry never goes ahead of an earlier one of its name.
TEST_F(EntryOrderTest, AnEntryIsDecidedOnlyAfterTheEntriesBeforeIt) {
    MakeOrder({"a.txt", "a.txt"});
    std::vector<std::size_t> first_earlier;
    std::vector<std::size_t> second_earlier;
    ASSERT_EQ(0U, Take(first_earlier));
    ASSERT_EQ(1U, Take(second_earlier));

    PendingCheck second(*this, 1, second_earlier, std::nullopt, false, kSecondInput);
    ASSERT_TRUE(halts_->HaltedBeforeAnswering(0)) << "decided before the entry before it";
    EXPECT_FALSE(Check(0, first_earlier, std::nullopt, false, kFirstInput).refused.has_value());
    // Now it sees the first one's name, and waits for that one to be done.
    const bool waited = halts_->HaltedBeforeAnswering(1);
    EXPECT_TRUE(waited);
    if (waited) {
        Finish(0);
    }
    EXPECT_TRUE(second.Wait().look_again);
}

// The inputs are looked up when an output first meets a file, and only once the entries before
// are done, as one after the other: the rules then see the files those entries made.
TEST_F(EntryOrderTest, TheInputsAreLookedUpOnceTheEntriesBeforeAreDone) {
    MakeOrder({"a.txt", "b.txt", "c.txt"});
    testing::WriteFile(root_ / "out/b.txt", "an older b\n");
    const FileIdentity found = IdentityOf(root_ / "out/b.txt");
    std::vector<std::size_t> first_earlier;
    std::vector<std::size_t> second_earlier;
    ASSERT_EQ(0U, Take(first_earlier));
    ASSERT_EQ(1U, Take(second_earlier));
    EXPECT_FALSE(Check(0, first_earlier, std::nullopt, false, kFirstInput).refused.has_value());

    PendingCheck second(*this, 1, second_earlier, found, false, kSecondInput);
    const bool waited = halts_->HaltedBeforeAnswering(0);
    EXPECT_TRUE(waited) << "the inputs were looked up while the first entry was being written";
    // Meanwhile the third entry's input comes to be, as the file found at the second's output.
    std::filesystem::create_hard_link(root_ / "out/b.txt", root_ / "src/c.txt");
    if (waited) {
        Finish(0);
    }
    const Answer answer = second.Wait();
    EXPECT_FALSE(answer.look_again);
    ASSERT_TRUE(answer.refused.has_value());
    EXPECT_EQ("it is the input file of another entry", answer.refused->reason);
}

// A stop while a worker waits for the entry before it wakes the worker at once: the entry before
// is held until the waiting one has answered, so only the stop can wake it. (A lost wake-up
// hangs here, and the test's time limit fails it.)
TEST_F(EntryOrderTest, AStopWakesAWorkerThatWaits) {
    MakeOrder({"a.txt", "a.txt"});
    std::latch waiting_one_answered(1);
    std::optional<Answer> waiting_answer;
    const auto work = [&](std::size_t /*worker*/) {
        std::vector<std::size_t> earlier;
        const std::size_t entry = Take(earlier);
        if (entry == 0) {
            (void)Check(0, earlier, std::nullopt, false, kFirstInput);
            waiting_one_answered.wait();
            Finish(0);
            return;
        }
        waiting_answer = Check(1, earlier, std::nullopt, false, kSecondInput);
        waiting_one_answered.count_down();
    };
    // The calling thread asks for the stop once a worker waits in the order.
    const auto hand_over = [&] { return halts_->waiting() > 0; };
    order_->RunWorkers(2, work, hand_over, std::chrono::milliseconds(1),
                       [](std::function<void()> run) { return std::jthread(std::move(run)); });
    EXPECT_TRUE(stop_.load());
    ASSERT_TRUE(waiting_answer.has_value());
    EXPECT_TRUE(waiting_answer->look_again) << "a stopped entry's answer is thrown away";
    EXPECT_TRUE(waiting_answer->refused.has_value());
}

// With no thread to be had, the entries are converted on the calling thread; with fewer threads
// than workers, by the workers that got one.
TEST_F(EntryOrderTest, WorkersWithoutAThreadLeaveTheEntriesToTheOthersOrToTheCallingThread) {
    for (const int threads : {0, 1, 2}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        MakeOrder({"a.txt", "b.txt", "c.txt", "d.txt"});
        int started = 0;
        const auto start = [&](std::function<void()> run) {
            if (started == threads) {
                throw std::system_error(
                    std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            ++started;
            return std::jthread(std::move(run));
        };
        std::mutex mutex;
        std::vector<std::size_t> workers_that_ran;
        std::vector<std::thread::id> their_threads;
        int converted = 0;
        const auto work = [&](std::size_t worker) {
            {
                std::lock_guard lock(mutex);
                workers_that_ran.push_back(worker);
                their_threads.push_back(std::this_thread::get_id());
            }
            std::vector<std::size_t> earlier;
            std::optional<std::size_t> entry;
            while ((entry = order_->FinishAndTake(entry, earlier))) {
                bool look_again = false;
                (void)order_->Check(*entry, CollisionKey(names_[*entry]), earlier,
                                    root_ / ("out/" + names_[*entry]), std::nullopt, false,
                                    FileIdentity{2, *entry}, look_again);
                std::lock_guard lock(mutex);
                converted += look_again ? 0 : 1;
            }
        };
        order_->RunWorkers(
            3, work, [] { return false; }, std::chrono::milliseconds(1), start);
        EXPECT_EQ(4U, order_->taken());
        EXPECT_EQ(4, converted);
        EXPECT_EQ(static_cast<std::size_t>(std::max(threads, 1)), workers_that_ran.size());
        if (threads == 0) {
            ASSERT_EQ(1U, their_threads.size());
            EXPECT_EQ(std::this_thread::get_id(), their_threads.front());
        }
    }
}

} // namespace
} // namespace tarvel::ui
