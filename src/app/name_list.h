#pragma once
// The names of a list of files (--files-from): one a line, or each ended by a NUL byte (-0), as
// find -print0 writes them, so that a name may hold a line break. The list is read through the
// seam in blocks and each name handed on as soon as it is complete, so that a list of any length
// costs memory for its names only. The last name needs no end of its own. An empty name names
// no file: it is skipped, and its number answered for the caller to say so. Reading only:
// nothing here opens an input or adds an entry.

#include "files/result.h"
#include "files/unique_fd.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarvel::files {
class SystemCalls;
}

namespace tarvel::app {

enum class NameSeparator { kLineBreak, kNul };

// Opens the list at path (relative to the working folder) to be read front to back.
files::Result<files::UniqueFd> OpenNameList(files::SystemCalls& calls, const std::string& path);

// Reads the list open at fd to its end and hands each name to each_name, in the list's order.
// Answers the numbers (from 1) of the empty names it skipped. A list of lines that holds a NUL
// byte is an error as soon as the NUL is met (no name past it is handed on): it is a list of
// NUL-separated names read without -0, and a name holding a NUL would open another file, the
// part before it. On Windows a line may end in CR LF. shown_name: the list in messages.
files::Result<std::vector<std::int64_t>>
ReadNameList(files::SystemCalls& calls, int fd, const std::string& shown_name,
             NameSeparator separator, const std::function<void(std::string)>& each_name);

} // namespace tarvel::app
