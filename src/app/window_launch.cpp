/*
 * Turns the current process into the window program. LaunchWindow checks for a display first, then
 * takes the folder of its own executable from OwnProgram, has WindowProgramBeside put the window
 * program's name in it, and calls execv. Each step that fails prints one line and gives the same
 * exit status.
 */
#include "app/window_launch.h"

#include "app/quoted_name.h"
#include "app/report_lines.h"
#include "platform/window_display.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace tarvel::app {
namespace {

constexpr int kExitNoWindow = 2;
constexpr const char* kWindowProgram = "tarvel-window";
constexpr const char* kOwnProgramLink = "/proc/self/exe";

// This program's own file, however it was started.
files::Result<std::string> OwnProgram() {
    std::vector<char> path(256);
    for (;;) {
        const ssize_t length = readlink(kOwnProgramLink, path.data(), path.size());
        if (length < 0) {
            return files::SystemError("read", kOwnProgramLink, errno);
        }
        // readlink cuts a long answer without an error, so only a length below the buffer's size
        // proves it whole: 255 in 256 bytes is accepted, 256 doubles the buffer. It adds no
        // closing NUL, hence the explicit length.
        if (static_cast<std::size_t>(length) < path.size()) {
            return std::string(path.data(), static_cast<std::size_t>(length));
        }
        path.resize(path.size() * 2); // the answer may have been cut: ask again with more room
    }
}

} // namespace

files::Result<std::string> WindowProgramBeside(const files::Result<std::string>& own_program) {
    if (!own_program) {
        return own_program.error();
    }
    const std::string& own = own_program.value();
    const std::size_t cut = own.rfind('/');
    if (cut == std::string::npos) {
        return files::Error{"read", kOwnProgramLink, "'" + own + "' names no folder"};
    }
    // Keeps the slash, so a program in the root folder works too: "/tarvel" gives
    // "/tarvel-window".
    return own.substr(0, cut + 1) + kWindowProgram;
}

int LaunchWindow(char** argv) {
    std::vector<std::string> args;
    // Skips the program's name; argv must end in a null pointer, as main's does. The copy serves
    // the display check only.
    for (char** arg = argv + 1; *arg != nullptr; ++arg) {
        args.emplace_back(*arg);
    }
    if (!platform::DisplayAvailable(args)) {
        std::cerr << platform::kNoDisplayLine << '\n';
        return kExitNoWindow;
    }
    const files::Result<std::string> program = WindowProgramBeside(OwnProgram());
    if (!program) {
        std::cerr << "tarvel: cannot find the window program " << kWindowProgram << ": "
                  << ErrorText(program.error()) << '\n';
        return kExitNoWindow;
    }
    // On success execv does not return, so what follows is reached only on failure. argv goes on
    // unchanged, its first entry still the name this program was started by.
    execv(program.value().c_str(), argv);
    std::cerr << "tarvel: cannot start the window program "
              << QuotedName(program.value(), NameQuoting::kAlways) << ": " << std::strerror(errno)
              << '\n';
    return kExitNoWindow;
}

} // namespace tarvel::app
