/*
 * Shows how far a batch run has come on a single terminal line that is overwritten in place, and
 * prints messages below it. Hand-overs read the watched progress object, limit how often they
 * draw, and pass the time to the drawing step. A flag records whether a line is on screen, so that
 * messages and destruction erase it first.
 */
#include "app/console_desktop.h"

#include "app/stop_signals.h"
#include "platform/time_of_day.h"

#include <array>
#include <cstdio>

namespace tarvel::app {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
// The clock is read on every 64th hand-over only: a run of short lines hands over very often.
constexpr std::uint32_t kClockEvery = 64;

std::string Mebibytes(double bytes) {
    std::array<char, 32> text{};
    // For example, 1572864 bytes give "1.5 MiB".
    std::snprintf(text.data(), text.size(), "%.1f MiB", bytes / (1024.0 * 1024.0));
    return text.data();
}

} // namespace

ConsoleDesktop::ConsoleDesktop(std::ostream& out, std::ostream& progress_stream, bool show_progress,
                               bool show_messages)
    : out_(out), progress_stream_(progress_stream), show_progress_(show_progress),
      show_messages_(show_messages) {}

ConsoleDesktop::~ConsoleDesktop() {
    ClearProgress();
}

void ConsoleDesktop::ProcessPendingEvents() {
    if (!show_progress_ || progress_ == nullptr) {
        return;
    }
    const bool new_entry = progress_->entry_number != drawn_entry_;
    // The counter moves only while the entry stays the same. A new entry goes straight to the
    // clock, and if it comes too soon to draw, later calls keep checking until it is drawn.
    if (!new_entry && ++calls_ % kClockEvery != 0) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - drawn_at_ >= kRedrawInterval) {
        DrawProgress(now);
    }
}

void ConsoleDesktop::DrawProgress(std::chrono::steady_clock::time_point now) {
    drawn_at_ = now;
    drawn_entry_ = progress_->entry_number;
    // Measured from construction, so the rate is an average, not the current speed.
    const double seconds = std::chrono::duration<double>(now - started_).count();
    const auto bytes = static_cast<double>(progress_->bytes_done);
    std::string line = "tarvel: file " + std::to_string(progress_->entry_number) + " of " +
                       std::to_string(progress_->entry_count) + ", " + Mebibytes(bytes);
    if (seconds > 0.0) {
        line += ", " + Mebibytes(bytes / seconds) + "/s";
    }
    // Erasing to the end of the line keeps a shorter text from leaving remains of a longer one.
    progress_stream_ << "\r\033[K" << line << std::flush;
    line_shown_ = true;
}

void ConsoleDesktop::ClearProgress() {
    if (line_shown_) {
        progress_stream_ << "\r\033[K" << std::flush;
        line_shown_ = false;
    }
}

bool ConsoleDesktop::QuitRequested() const {
    return ReceivedStopSignal() != 0;
}

// The text only: the details, one line per file, go to standard error.
void ConsoleDesktop::MessageBox(const platform::Message& message) {
    ClearProgress();
    if (show_messages_) {
        out_ << message.text << '\n' << std::flush;
    }
}

std::string ConsoleDesktop::TimeOfDay() {
    return platform::LocalTimeOfDay();
}

} // namespace tarvel::app
