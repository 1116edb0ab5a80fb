#pragma once
// A command line for CreateProcessW, made of arguments so that the program started splits it
// back into the very same arguments, as the C runtime and CommandLineToArgvW split: no shell
// reads it, and a space, a quote or backslashes before a quote stay what they are.

#include <string>
#include <string_view>
#include <vector>

namespace tarvel::files {

// One argument, quoted where it must be.
[[nodiscard]] std::wstring QuotedArgument(std::wstring_view argument);

// The program's path (in quotes: a program's name is split by quotes alone) and the arguments,
// each quoted, with a space between.
[[nodiscard]] std::wstring CommandLineOf(std::wstring_view program,
                                         const std::vector<std::wstring>& arguments);

} // namespace tarvel::files
