#pragma once
// The desktop of the Win32 window: a hand-over pumps the thread's pending messages
// (PeekMessage, DispatchMessage; at most every few milliseconds, so a run that hands over very
// often stays fast), the choosers are the system's GetOpenFileNameW and SHBrowseForFolderW, the
// popup menu is TrackPopupMenu, and the closing message is the dialog of message_dialog.h.
// Closing the window during a run is remembered here.

#include "platform/desktop.h"
#include "win32/windows_api.h"

#include <cstdint>
#include <string>

namespace tarvel::win32 {

// Handles one message of the thread's queue as the main loop does: the dialog keys (Tab,
// arrows, Return) of main_window first, then translation and dispatch.
void DispatchOne(HWND main_window, MSG& msg);

class Win32Desktop final : public platform::Desktop {
public:
    // The owner of the dialogs and menus, and where the dialog keys go; may be null.
    void SetMainWindow(HWND window) { main_window_ = window; }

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

private:
    // Every message waiting now; a quit message is kept for the main loop.
    void Pump();
    void RestartClock() { since_events_ = GetTickCount64(); }

    HWND main_window_ = nullptr;
    ULONGLONG since_events_ = 0;
    std::uint32_t calls_ = 0;
    bool quit_requested_ = false;
    // Where the folder browser opens: the folder chosen last, else the current directory.
    std::wstring last_folder_;
};

} // namespace tarvel::win32
