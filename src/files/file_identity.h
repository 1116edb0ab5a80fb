#pragma once
// Which file a path names, as the file system sees it: device and inode. Two paths name the same
// file exactly when their identities are equal, whatever links or spellings lead there.

#include <compare>
#include <cstdint>

namespace tarvel::files {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
    friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

} // namespace tarvel::files
