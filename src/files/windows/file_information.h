#pragma once
// What the file layer makes of the information Windows gives about an open file: its identity
// (volume and index) and the stamp that tells whether it was written to since (length, last
// write and last change), as the rest of the program knows them.

#include "files/file_identity.h"
#include "files/input_file.h"
#include "files/system_calls.h"

#include <cstdint>
#include <limits>

namespace tarvel::files {

// Whether a file with these FILE_ATTRIBUTE_* and reparse tag is a link: a reparse point that
// stands for another name (a symbolic link, a junction, a link of the Linux subsystem), or one
// whose kind is not told, as Wine shows a Unix link. Other reparse points (deduplicated files,
// placeholders of cloud storage) hold their own data and are what they are.
inline bool IsNameLink(std::uint32_t attributes, std::uint32_t tag) {
    constexpr std::uint32_t kReparsePoint = 0x400; // FILE_ATTRIBUTE_REPARSE_POINT
    constexpr std::uint32_t kNameSurrogate = 0x20000000;
    return (attributes & kReparsePoint) != 0 && (tag == 0 || (tag & kNameSurrogate) != 0);
}

inline FileIdentity IdentityOf(const FileInformation& information) {
    return FileIdentity{information.volume, information.index};
}

// Nanoseconds since 1970 of a time in the system's ticks (100 nanoseconds since 1601); a time
// too far off for 64 bits is held at the end of the range, which still tells it from any other.
inline std::int64_t NanosecondsOf(std::int64_t ticks) {
    constexpr std::int64_t kTicksTo1970 = 116444736000000000;
    constexpr std::int64_t kNanosecondsPerTick = 100;
    constexpr std::int64_t kLargest =
        std::numeric_limits<std::int64_t>::max() / kNanosecondsPerTick;
    if (ticks < std::numeric_limits<std::int64_t>::min() + kTicksTo1970) {
        return std::numeric_limits<std::int64_t>::min();
    }
    const std::int64_t since_1970 = ticks - kTicksTo1970;
    if (since_1970 > kLargest || since_1970 < -kLargest) {
        return since_1970 > 0 ? std::numeric_limits<std::int64_t>::max()
                              : std::numeric_limits<std::int64_t>::min();
    }
    return since_1970 * kNanosecondsPerTick;
}

inline FileStamp StampOf(const FileInformation& information, const BasicInformation& basic) {
    return FileStamp{.size = information.size,
                     .modified_ns = NanosecondsOf(basic.written),
                     .changed_ns = NanosecondsOf(basic.changed)};
}

} // namespace tarvel::files
