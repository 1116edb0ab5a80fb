#pragma once
// The rows of the kernel tests: every kernel set built into the program, named by the set. A row
// whose instructions this processor lacks stays in the table and is skipped, so a run on an older
// processor (or under an emulator) says what it did not test.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "convert/kernels/line_break_kernels.h"

namespace tarvel::convert {

// Names the kernel set in the test output instead of dumping its bytes.
inline void PrintTo(const BuiltKernels& built, std::ostream* os) {
    *os << built.kernels.name << (built.runnable ? "" : " (not on this processor)");
}

inline std::string SkipReason(const BuiltKernels& built) {
    return std::string(built.kernels.name) + ": this processor lacks its instructions";
}

} // namespace tarvel::convert
