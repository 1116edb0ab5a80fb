#pragma once
// The time of day as the run shows it, "hh:mm:ss" in 24-hour form.

#include <string>

namespace tarvel::platform {

[[nodiscard]] std::string FormatTimeOfDay(int hours, int minutes, int seconds);

// The local wall-clock time now.
[[nodiscard]] std::string LocalTimeOfDay();

} // namespace tarvel::platform
