#pragma once
// How often a window hands a run's hand-overs on to its message loop. A run hands over very
// often (dos2unix every 242 bytes), so only every 16th hand-over looks at the clock, and the
// window's events are processed when at least 4 ms have passed since they last were: the window
// stays responsive and the run stays fast. A wait for the disk looks at the clock every time.
// It only answers whether events are due; the window processes them and says so.

#include <cstdint>
#include <functional>
#include <utility>

namespace tarvel::platform {

class HandOverThrottle {
public:
    // Milliseconds from any fixed start, never going back. Tests give one they set.
    using Clock = std::function<std::int64_t()>;
    static std::int64_t SteadyMilliseconds();

    static constexpr std::int64_t kEventInterval_ms = 4;
    static constexpr std::uint32_t kClockEvery = 16;

    // Until Processed is first called the first look finds the events due.
    explicit HandOverThrottle(Clock clock = SteadyMilliseconds) : clock_(std::move(clock)) {}

    // A run's hand-over: whether the window's events are to be processed now.
    [[nodiscard]] bool HandOverDue();
    // A wait for the disk between hand-overs: the same, looking at the clock each time.
    [[nodiscard]] bool Due();
    // The window's events were processed just now: at a due hand-over, or by a modal dialog's
    // or menu's own loop. The interval starts again.
    void Processed();

private:
    Clock clock_;
    bool processed_ever_ = false;
    std::int64_t processed_at_ = 0;
    std::uint32_t hand_overs_ = 0;
};

} // namespace tarvel::platform
