#pragma once
// The desktop of the Win32 window: a hand-over pumps the thread's pending messages
// (PeekMessage, DispatchMessage; at most every few milliseconds, so a run that hands over very
// often stays fast), the choosers are the system's GetOpenFileNameW and SHBrowseForFolderW, the
// popup menu is TrackPopupMenu, and the closing message is the dialog of message_dialog.h.
// Closing the window during a run is remembered here. Posted tasks wait in a queue of their own
// and run on the window's thread when the main window receives kRunPostedMessage.

#include "platform/desktop.h"
#include "platform/hand_over_throttle.h"
#include "win32/windows_api.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace tarvel::win32 {

// Handles one message of the thread's queue as the main loop does: the dialog keys (Tab,
// arrows, Return) of main_window first, then translation and dispatch.
void DispatchOne(HWND main_window, MSG& msg);

class Win32Desktop final : public platform::Desktop {
public:
    // What the main window is woken with when tasks are posted: it answers by RunPosted.
    static constexpr UINT kRunPostedMessage = WM_APP + 1;

    // The hand-over throttle's clock (hand_over_throttle.h): the system's tick count by default.
    explicit Win32Desktop(platform::HandOverThrottle::Clock clock = TickCount);
    static std::int64_t TickCount();

    // The owner of the dialogs and menus, where the dialog keys go, and where posted tasks wake
    // the thread; may be null. Null (the window is gone) drops the tasks still waiting: nothing
    // is left to run them, and Post answers false from then on.
    void SetMainWindow(HWND window);

    void ProcessPendingEvents() override;
    void KeepResponsive() override;
    [[nodiscard]] bool QuitRequested() const override { return quit_requested_; }
    void RequestQuit() { quit_requested_ = true; }
    void MessageBox(const platform::Message& message) override;
    [[nodiscard]] std::optional<std::string>
    ChooseFolder(const platform::FolderRequest& request) override;
    [[nodiscard]] std::optional<platform::ChosenFiles>
    ChooseFiles(const platform::OpenFilesRequest& request) override;
    [[nodiscard]] std::uint32_t ShowPopupMenu(const platform::PopupMenuRequest& request) override;
    [[nodiscard]] platform::ScreenPoint CursorPosition() override;
    [[nodiscard]] std::string TimeOfDay() override;
    // Queues task and, unless a wake-up is on its way, posts kRunPostedMessage to the main
    // window. From any thread.
    bool Post(std::function<void()> task) override;
    // Runs the tasks posted so far, in order; those they post wait for the next message, after
    // the window's events queued meanwhile. On the window's thread.
    void RunPosted();

private:
    // Every message waiting now; a quit message is kept for the main loop.
    void Pump();
    void RestartClock() { throttle_.Processed(); }

    HWND main_window_ = nullptr;
    // Shared with the threads that post; main_window_ is only written under it.
    std::mutex posted_mutex_;
    std::deque<std::function<void()>> posted_;
    bool wake_sent_ = false; // a kRunPostedMessage waits in the queue
    platform::HandOverThrottle throttle_;
    bool quit_requested_ = false;
    // Where the folder browser opens: the folder chosen last, else the current directory.
    std::wstring last_folder_;
};

} // namespace tarvel::win32
