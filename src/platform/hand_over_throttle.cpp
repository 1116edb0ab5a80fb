/*
 * Thins out clock reads by counting calls, then compares the clock with the time Processed last
 * stored; asking alone never restarts the interval.
 */
#include "platform/hand_over_throttle.h"

#include <chrono>

namespace tarvel::platform {

std::int64_t HandOverThrottle::SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool HandOverThrottle::HandOverDue() {
    // The count is tested before it grows, so calls 1, 17 and 33 reach the clock.
    if (hand_overs_++ % kClockEvery != 0) {
        return false;
    }
    return Due();
}

bool HandOverThrottle::Due() {
    return !processed_ever_ || clock_() - processed_at_ >= kEventInterval_ms;
}

void HandOverThrottle::Processed() {
    processed_ever_ = true;
    processed_at_ = clock_();
}

} // namespace tarvel::platform
