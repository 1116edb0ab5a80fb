#pragma once
// A scripted desktop for tests: it counts hand-overs, runs a callback at a chosen hand-over,
// answers the time of day from a script and records every message box instead of showing it.
// Posted tasks wait until the test runs them, as the turns of a message loop would.
// Its end fails the test when a scripted answer or action was never used: a test that did not
// reach what it scripted. The times of day are a clock, not answers, and need not all be read.

#include "platform/desktop.h"

#include <optional>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tarvel::testing {

class FakeDesktop final : public platform::Desktop {
public:
    FakeDesktop() = default;
    FakeDesktop(const FakeDesktop&) = delete;
    FakeDesktop& operator=(const FakeDesktop&) = delete;
    ~FakeDesktop() override;

    void ProcessPendingEvents() override;
    // Counted apart from the hand-overs; another thread may read the count while a run waits.
    void KeepResponsive() override { ++waits_kept_responsive_; }
    [[nodiscard]] bool QuitRequested() const override { return quit_requested_; }
    void MessageBox(const platform::Message& message) override;
    // Answers the next scripted folder choice; a chooser that was not scripted fails the test.
    [[nodiscard]] std::optional<std::string>
    ChooseFolder(const platform::FolderRequest& request) override;
    // Answers the next scripted menu choice; a menu that was not scripted fails the test.
    [[nodiscard]] std::uint32_t ShowPopupMenu(const platform::PopupMenuRequest& request) override;
    [[nodiscard]] platform::ScreenPoint CursorPosition() override {
        ++cursor_reads_;
        return cursor_;
    }
    // Answers the next scripted file choice; a chooser that was not scripted fails the test.
    [[nodiscard]] std::optional<platform::ChosenFiles>
    ChooseFiles(const platform::OpenFilesRequest& request) override;
    [[nodiscard]] std::string TimeOfDay() override;
    // Keeps task for RunPosted or RunPostedUntil; any thread may post.
    bool Post(std::function<void()> task) override;

    // Runs the posted tasks one by one on the calling thread, as a message loop would, waiting
    // for the next one to be posted, until done() holds; done is asked before each task. Fails
    // the test, and answers false, when nothing is posted for a minute while done() does not
    // hold (a task that never comes).
    bool RunPostedUntil(const std::function<bool()>& done);
    // Runs the next posted task, waiting for it as RunPostedUntil does.
    bool RunOnePosted();
    // Waits, as RunPostedUntil does, until a task is posted, and leaves it waiting.
    bool WaitForPosted();
    // The tasks posted and not run yet.
    [[nodiscard]] std::size_t tasks_waiting() const;

    // Runs action during the k-th hand-over from now (1-based).
    void AtHandOver(std::int64_t k, std::function<void()> action);
    // Runs action during every hand-over.
    void EveryHandOver(std::function<void()> action) { every_ = std::move(action); }
    // The times of day to answer, in order; the last one repeats.
    void ScriptTimes(std::vector<std::string> times);
    void RequestQuit() { quit_requested_ = true; }
    // The answers of the next folder choosers, in order: a path, "" for a location without a
    // file-system path, or nothing for a cancel.
    void ScriptFolder(std::optional<std::string> answer) { folders_.push_back(std::move(answer)); }
    // The answers of the next popup menus, in order: an item's identifier, or 0 to dismiss.
    void ScriptMenuChoice(std::uint32_t id) { menu_choices_.push_back(id); }
    void SetCursor(platform::ScreenPoint cursor) { cursor_ = cursor; }
    // The answers of the next open-files choosers, in order; nothing for a cancel.
    void ScriptFiles(std::optional<platform::ChosenFiles> answer) {
        files_.push_back(std::move(answer));
    }
    // Runs action while the next folder chooser is open (before it answers).
    void WhileChoosingFolder(std::function<void()> action) { while_choosing_ = std::move(action); }
    // Runs action while the next open-files chooser is open (before it answers).
    void WhileChoosingFiles(std::function<void()> action) {
        while_choosing_files_ = std::move(action);
    }

    [[nodiscard]] std::int64_t hand_overs() const { return hand_overs_; }
    [[nodiscard]] std::int64_t waits_kept_responsive() const { return waits_kept_responsive_; }
    // Each box's text, and after a blank line its details when it has any.
    [[nodiscard]] const std::vector<std::string>& messages() const { return messages_; }
    [[nodiscard]] const std::vector<platform::Message>& boxes() const { return boxes_; }
    [[nodiscard]] const std::vector<platform::FolderRequest>& folder_requests() const {
        return folder_requests_;
    }
    [[nodiscard]] const std::vector<platform::OpenFilesRequest>& file_requests() const {
        return file_requests_;
    }
    [[nodiscard]] const std::vector<platform::PopupMenuRequest>& menu_requests() const {
        return menu_requests_;
    }
    [[nodiscard]] int cursor_reads() const { return cursor_reads_; }
    // Whether every scripted hand-over action, chooser action and answer has been used.
    [[nodiscard]] bool script_used_up() const { return Unused().empty(); }

private:
    // What of the script is left, one line a kind; empty when it is used up.
    [[nodiscard]] std::string Unused() const;

    std::int64_t hand_overs_ = 0;
    std::atomic<std::int64_t> waits_kept_responsive_{0};
    std::map<std::int64_t, std::function<void()>> actions_;
    std::function<void()> every_;
    std::deque<std::string> times_{"12:00:00"};
    std::vector<std::string> messages_;
    std::vector<platform::Message> boxes_;
    std::deque<std::optional<std::string>> folders_;
    std::vector<platform::FolderRequest> folder_requests_;
    std::deque<std::optional<platform::ChosenFiles>> files_;
    std::vector<platform::OpenFilesRequest> file_requests_;
    std::deque<std::uint32_t> menu_choices_;
    std::vector<platform::PopupMenuRequest> menu_requests_;
    platform::ScreenPoint cursor_;
    int cursor_reads_ = 0;
    std::function<void()> while_choosing_;
    std::function<void()> while_choosing_files_;
    bool quit_requested_ = false;
    mutable std::mutex posted_mutex_;
    std::condition_variable task_posted_;
    std::deque<std::function<void()>> posted_;
};

} // namespace tarvel::testing
