/*
 * Decides from the arguments first and then the environment, stopping at the first sign of a
 * usable platform.
 */
#include "platform/window_display.h"

#include <cstdlib>

namespace tarvel::platform {

bool DisplayAvailable(const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The separate form needs a value after it, so a trailing -platform does not count.
        if (arg.starts_with("-platform=") || arg.starts_with("--platform=") ||
            ((arg == "-platform" || arg == "--platform") && i + 1 < args.size())) {
            return true;
        }
    }
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

} // namespace tarvel::platform
