#pragma once
// Runs a helper program (git) as a child process: its arguments as an array, never through a
// shell; what it is given is written to its standard input while its standard output is read
// whole, so that neither side waits on a full pipe; its standard error is dropped. On Windows
// the program is found on PATH and started with CreateProcessW.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::files {

class SystemCalls;

struct ProcessOutput {
    int status = -1; // the exit status; -1 when it did not end normally
    std::string out;
};

// Runs command (its program first, looked up on PATH), with this program's environment and the
// variables of setting ("NAME=value") set or replaced. Nothing when the program could not be
// started (not installed).
[[nodiscard]] std::optional<ProcessOutput> RunProcess(SystemCalls& calls,
                                                      std::vector<std::string> command,
                                                      std::string_view input = {},
                                                      const std::vector<std::string>& setting = {});

} // namespace tarvel::files
