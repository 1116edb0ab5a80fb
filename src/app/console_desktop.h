#pragma once
// The desktop of batch mode: no window and no person. A hand-over redraws the progress line on a
// terminal (at most ten times a second), the message box prints its text, the summary,
// on standard output (unless the user asked for quiet), and the time of day is the local clock's.
// The run is asked to stop once a stop signal has come (see stop_signals.h).

#include "convert/progress.h"
#include "platform/unattended_desktop.h"

#include <chrono>
#include <cstdint>
#include <ostream>

namespace tarvel::app {

class ConsoleDesktop final : public platform::UnattendedDesktop {
public:
    // progress_stream gets the progress line when show_progress is true (stderr on a terminal);
    // out gets the messages when show_messages is true.
    ConsoleDesktop(std::ostream& out, std::ostream& progress_stream, bool show_progress,
                   bool show_messages);
    ~ConsoleDesktop() override;
    ConsoleDesktop(const ConsoleDesktop&) = delete;
    ConsoleDesktop& operator=(const ConsoleDesktop&) = delete;

    void Watch(const convert::Progress& progress) { progress_ = &progress; }

    void ProcessPendingEvents() override;
    [[nodiscard]] bool QuitRequested() const override;
    void MessageBox(const platform::Message& message) override;
    [[nodiscard]] std::string TimeOfDay() override;

    // Removes the progress line, if one is shown.
    void ClearProgress();

private:
    void DrawProgress(std::chrono::steady_clock::time_point now);

    std::ostream& out_;
    std::ostream& progress_stream_;
    bool show_progress_;
    bool show_messages_;
    const convert::Progress* progress_ = nullptr;
    std::uint32_t calls_ = 0;
    std::int64_t drawn_entry_ = -1;
    bool line_shown_ = false;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point drawn_at_{};
};

} // namespace tarvel::app
