#include "app/window_launch.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <unistd.h>

namespace tarvel::app {
namespace {

constexpr int kExitNoWindow = 2;
constexpr const char* kWindowProgram = "tarvel-window";

// The folder this program was started from, with its trailing separator.
std::string OwnFolder() {
    std::array<char, 4096> path{};
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) {
        return {};
    }
    std::string own(path.data(), static_cast<std::size_t>(length));
    return own.substr(0, own.rfind('/') + 1);
}

} // namespace

bool DisplayAvailable() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

int LaunchWindow(char** argv) {
    if (!DisplayAvailable()) {
        std::cerr << "tarvel: no display to open the window on; for batch mode see "
                     "'tarvel --help'\n";
        return kExitNoWindow;
    }
    const std::string program = OwnFolder() + kWindowProgram;
    execv(program.c_str(), argv);
    std::cerr << "tarvel: cannot start the window (" << program << "): " << std::strerror(errno)
              << '\n';
    return kExitNoWindow;
}

} // namespace tarvel::app
