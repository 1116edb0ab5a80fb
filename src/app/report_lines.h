#pragma once
// The lines the command line writes on standard error about one file: it failed, or it looks
// binary. Each starts "tarvel: " and has every name and path in it quoted (see quoted_name.h);
// none ends in a line break.

#include "files/result.h"

#include <string>

namespace tarvel::app {

// "tarvel: a.txt: cannot open '/src/a.txt': No such file or directory"
[[nodiscard]] std::string FailureLine(const std::string& name, const files::Error& error);

// "tarvel: a.bin: looks binary (contains NUL bytes); converted anyway"
[[nodiscard]] std::string BinaryLine(const std::string& name);

} // namespace tarvel::app
