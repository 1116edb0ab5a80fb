/*
 * Formats a time of day as text, from given numbers or from the local clock.
 */
#include "platform/time_of_day.h"

#include <array>
#include <cstdio>
#include <ctime>

namespace tarvel::platform {

std::string FormatTimeOfDay(int hours, int minutes, int seconds) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "%02d:%02d:%02d", hours, minutes, seconds);
    return text.data();
}

std::string LocalTimeOfDay() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    // The two variants take their arguments in opposite order; both fill the local tm.
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return FormatTimeOfDay(local.tm_hour, local.tm_min, local.tm_sec);
}

} // namespace tarvel::platform
