#pragma once
// The command line: no arguments opens the window; a first word names a command. Parsing only:
// nothing here opens a file or a window.

#include <string>
#include <vector>

namespace tarvel::app {

enum class CommandKind { kWindow, kHelp, kVersion, kUnix2Dos, kDos2Unix, kInfo, kUsageError };

struct Command {
    CommandKind kind = CommandKind::kWindow;
    std::string output_folder;
    std::vector<std::string> files;
    bool in_place = false; // each file is replaced by its converted copy; no output folder
    bool quiet = false;    // no progress line and no completion message
    std::string error;     // for kUsageError
};

[[nodiscard]] Command ParseCommandLine(const std::vector<std::string>& args);

[[nodiscard]] std::string UsageText();

} // namespace tarvel::app
