#pragma once
// The console on Windows leaves "*.txt" to the program: these expand a file argument's '*' (any
// run of characters) and '?' (one character) as the C runtime's globbing does, in the last
// part of the path only, against the names of its folder, case-insensitively as Windows compares
// names. "*.*", as on Windows, also matches a name without a dot. Hidden and system files and
// folders are matched as any name ("." and ".." never). The listing goes through FolderListing,
// so that a test can give any folder's names without a disk.

#include <string>
#include <string_view>
#include <vector>

namespace tarvel::app {

class FolderListing {
public:
    virtual ~FolderListing() = default;
    // The names in folder ("" is the working folder, "C:" the drive's, else a path ending in
    // '\' or '/'), or none when it cannot be listed.
    virtual std::vector<std::wstring> Names(const std::wstring& folder) = 0;
};

// FindFirstFileExW and FindNextFileW over "folder*".
class WindowsFolderListing final : public FolderListing {
public:
    std::vector<std::wstring> Names(const std::wstring& folder) override;
};

[[nodiscard]] bool NameMatchesPattern(std::wstring_view pattern, std::wstring_view name);

// The paths that word stands for, folder part as typed, in sorted order; none when nothing
// matches or when a wildcard stands in the folder part (such a path is kept as typed).
[[nodiscard]] std::vector<std::wstring> ExpandPattern(const std::wstring& word,
                                                      FolderListing& listing);

} // namespace tarvel::app
