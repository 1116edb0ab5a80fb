/*
 * Plays the user and the message loop for code under test, from queues that the test fills
 * beforehand. A chooser or menu call first records its request, then takes the front of its queue;
 * an empty queue fails the test and answers as a cancel would. Hand-overs are counted, and the
 * count selects the action to run. Posted tasks sit in a queue of their own under posted_mutex_,
 * which other threads may fill; the rest of the script has no lock.
 */
#include "support/fake_desktop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>

namespace tarvel::testing {

FakeDesktop::~FakeDesktop() {
    const std::string unused = Unused();
    EXPECT_TRUE(unused.empty()) << "the test scripted what it never used:\n" << unused;
}

// Builds one line for each kind with something left, such as "2 folder choice(s)". The repeating
// hand-over action, the times and tasks still posted are not looked at.
std::string FakeDesktop::Unused() const {
    std::string unused;
    const auto left = [&](std::size_t count, const char* what) {
        if (count != 0) {
            unused += std::to_string(count) + " " + what + "\n";
        }
    };
    left(actions_.size(), "hand-over action(s)");
    left(folders_.size(), "folder choice(s)");
    left(files_.size(), "file choice(s)");
    left(menu_choices_.size(), "menu choice(s)");
    left(while_choosing_ ? 1 : 0, "action while choosing a folder");
    left(while_choosing_files_ ? 1 : 0, "action while choosing files");
    return unused;
}

void FakeDesktop::ProcessPendingEvents() {
    // Counted before the lookup, so that the action set with k = 1 runs in the very next
    // hand-over.
    ++hand_overs_;
    if (every_) {
        every_();
    }
    if (auto action = actions_.find(hand_overs_); action != actions_.end()) {
        // Taken out of the map before it runs, so the action can schedule others or cause a
        // further hand-over without running twice.
        auto run = std::move(action->second);
        actions_.erase(action);
        run();
    }
}

void FakeDesktop::MessageBox(const platform::Message& message) {
    boxes_.push_back(message);
    messages_.push_back(message.details.empty() ? message.text
                                                : message.text + "\n\n" + message.details);
}

std::optional<std::string> FakeDesktop::ChooseFolder(const platform::FolderRequest& request) {
    folder_requests_.push_back(request);
    if (while_choosing_) {
        // The exchange empties the member first, so the action may set one for the next chooser.
        // It runs before the queue is checked and can still script this chooser's answer.
        std::exchange(while_choosing_, {})();
    }
    if (folders_.empty()) {
        ADD_FAILURE() << "a folder chooser was shown that the test did not script";
        return std::nullopt;
    }
    std::optional<std::string> answer = std::move(folders_.front());
    folders_.pop_front();
    return answer;
}

std::optional<platform::ChosenFiles>
FakeDesktop::ChooseFiles(const platform::OpenFilesRequest& request) {
    file_requests_.push_back(request);
    if (while_choosing_files_) {
        std::exchange(while_choosing_files_, {})();
    }
    if (files_.empty()) {
        ADD_FAILURE() << "a file chooser was shown that the test did not script";
        return std::nullopt;
    }
    std::optional<platform::ChosenFiles> answer = std::move(files_.front());
    files_.pop_front();
    return answer;
}

std::uint32_t FakeDesktop::ShowPopupMenu(const platform::PopupMenuRequest& request) {
    menu_requests_.push_back(request);
    if (menu_choices_.empty()) {
        ADD_FAILURE() << "a popup menu was shown that the test did not script";
        return 0;
    }
    const std::uint32_t choice = menu_choices_.front();
    menu_choices_.pop_front();
    return choice;
}

std::string FakeDesktop::TimeOfDay() {
    std::string time = times_.front();
    // The last time stays in the queue: a script of two answers the first, then the second for
    // good.
    if (times_.size() > 1) {
        times_.pop_front();
    }
    return time;
}

void FakeDesktop::AtHandOver(std::int64_t k, std::function<void()> action) {
    // Keyed by the absolute count: after 5 hand-overs, k = 2 is stored under 7. A second action
    // for the same hand-over replaces the first.
    actions_[hand_overs_ + k] = std::move(action);
}

bool FakeDesktop::Post(std::function<void()> task) {
    {
        const std::lock_guard lock(posted_mutex_);
        posted_.push_back(std::move(task));
    }
    task_posted_.notify_all();
    return true;
}

bool FakeDesktop::RunPostedUntil(const std::function<bool()>& done) {
    while (!done()) {
        if (!RunOnePosted()) {
            return false;
        }
    }
    return true;
}

bool FakeDesktop::RunOnePosted() {
    // A bound for a task that never comes, so that the test fails rather than hangs; a test
    // that passes never waits on it.
    constexpr std::chrono::minutes kNothingPosted{1};
    std::function<void()> task;
    {
        std::unique_lock lock(posted_mutex_);
        if (!task_posted_.wait_for(lock, kNothingPosted, [&] { return !posted_.empty(); })) {
            ADD_FAILURE() << "nothing was posted for a minute while a task was waited for";
            return false;
        }
        task = std::move(posted_.front());
        posted_.pop_front();
    }
    // Run with the mutex released, because a task may post the next one and Post takes the same
    // mutex.
    task();
    return true;
}

bool FakeDesktop::WaitForPosted() {
    std::unique_lock lock(posted_mutex_);
    if (!task_posted_.wait_for(lock, std::chrono::minutes{1}, [&] { return !posted_.empty(); })) {
        ADD_FAILURE() << "nothing was posted for a minute while a task was waited for";
        return false;
    }
    return true;
}

std::size_t FakeDesktop::tasks_waiting() const {
    const std::lock_guard lock(posted_mutex_);
    return posted_.size();
}

void FakeDesktop::ScriptTimes(std::vector<std::string> times) {
    // Replaces the whole script, the default time included. At least one time is needed, since
    // TimeOfDay reads the front without a check.
    times_.assign(times.begin(), times.end());
}

} // namespace tarvel::testing
