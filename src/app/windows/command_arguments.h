#pragma once
// The Windows program's command line: its arguments come from the wide command line, in UTF-8
// as every text inside the program, with the wildcards of file arguments expanded (the console
// leaves that to the program), and its paths are made full Windows paths.

#include "app/command_line.h"
#include "app/windows/file_patterns.h"

#include <ostream>
#include <string>
#include <vector>

namespace tarvel::app {

// The arguments after the program's own name in line, split as the C runtime splits them, in
// UTF-8. A file argument with '*' or '?' outside quotes and none inside them becomes the paths
// it matches (ExpandPattern), or stays as typed when it matches none; the values of options
// (-o DIR, -j N) and quoted patterns are never expanded.
[[nodiscard]] std::vector<std::string> ExpandedArguments(std::wstring_view line,
                                                         FolderListing& listing);

// ExpandedArguments of GetCommandLineW over the disk's folders.
[[nodiscard]] std::vector<std::string> WideCommandLineArguments();

// The part of the wide command line after the program's own name, as it was typed, for the
// window program to get the same arguments.
[[nodiscard]] std::wstring ArgumentsAfterProgramName();

// Makes the output folder and every file of command full paths (GetFullPathNameW: '/' becomes
// '\', "." and ".." steps go), so that an entry's folder and name split at the last '\'. "-" of
// the filter stays. A path that cannot be made full stays as given, to fail when it is opened.
// With -r a file whose last step was "." or ".." ends in "\." (it stands for the folder's files).
void UseFullPaths(Command& command);

} // namespace tarvel::app
