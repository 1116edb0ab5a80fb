#pragma once
// The desktop of the real window: hand-overs process Qt's pending events (at most every few
// milliseconds, so a run that hands over very often stays fast), the message box is a dialog that
// fits on the screen (message_dialog.h), the choosers are Qt's own dialogs, and closing the
// window during a run is remembered here.

#include "platform/desktop.h"
#include "platform/hand_over_throttle.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace tarvel::qt {

class QtDesktop final : public platform::Desktop {
public:
    // The clock of the hand-over throttle (hand_over_throttle.h); tests give one they set, so
    // that the throttle's interval passes when they say.
    using Clock = platform::HandOverThrottle::Clock;

    explicit QtDesktop(Clock clock = platform::HandOverThrottle::SteadyMilliseconds);

    // The owner of the dialogs; may be null.
    void SetMainWindow(QWidget* window) { main_window_ = window; }

    void ProcessPendingEvents() override;
    void KeepResponsive() override;
    [[nodiscard]] bool QuitRequested() const override { return quit_requested_; }
    bool Post(std::function<void()> task) override;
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
    void ProcessEvents();
    void EventsProcessedNow() { throttle_.Processed(); }

    QPointer<QWidget> main_window_;
    platform::HandOverThrottle throttle_;
    bool quit_requested_ = false;
};

} // namespace tarvel::qt
