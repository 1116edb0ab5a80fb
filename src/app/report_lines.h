#pragma once
// The lines the command line writes on standard error about one file: it failed, it looks
// binary, or the run was stopped in it by a signal. Each starts "tarvel: " and has every name and
// path in it quoted (see quoted_name.h); none ends in a line break.

#include "files/result.h"
#include "ui/run_report.h"

#include <cstdint>
#include <string>

namespace tarvel::app {

// "cannot open '/src/a.txt': No such file or directory": Error::Message with the path quoted.
[[nodiscard]] std::string ErrorText(const files::Error& error);

// "tarvel: a.txt: cannot open '/src/a.txt': No such file or directory"
[[nodiscard]] std::string FailureLine(const std::string& name, const files::Error& error);

// "tarvel: a.bin: looks binary (contains NUL bytes); converted anyway"
[[nodiscard]] std::string BinaryLine(const std::string& name);

// What a run stopped by signal left undone: "tarvel: big.txt: stopped by SIGINT; its copy was
// not written; 2 more files were not started". entry_count: the run's entries. older_copy: a
// file stands under the name of the copy that was not written, so it is the one from before.
[[nodiscard]] std::string StoppedLine(const ui::RunReport& report, std::int64_t entry_count,
                                      int signal, bool older_copy);

} // namespace tarvel::app
