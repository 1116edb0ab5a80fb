#pragma once
// Runs git for the file layer: with its arguments as given, never through a shell, its standard
// output read whole, its standard error dropped. On Linux git is found on PATH by posix_spawnp;
// on Windows (windows/git_process.cpp) git.exe is found in PATH's absolute folders and started
// with CreateProcessW.

#include <optional>
#include <string>
#include <vector>

namespace tarvel::files {

class SystemCalls;

struct GitOutput {
    int status = -1; // the exit status; -1 when it did not end normally
    std::string out;
};

// Nothing when git could not be run at all.
[[nodiscard]] std::optional<GitOutput> RunGit(SystemCalls& calls, std::vector<std::string> args);

} // namespace tarvel::files
