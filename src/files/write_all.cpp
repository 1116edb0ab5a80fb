/*
 * Loops over positioned writes, moving the pointer, the remaining count and the file position on
 * together by what each call took.
 */
#include "files/write_all.h"

#include "files/retry.h"
#include "files/system_calls.h"

#include <cerrno>

namespace tarvel::files {

Status WriteAll(SystemCalls& calls, int fd, const std::string& path, std::int64_t pos,
                const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t put = RetryInterrupted(
            [&] { return calls.Pwrite(fd, bytes, count, static_cast<off_t>(pos)); });
        if (put < 0) {
            return SystemError("write", path, errno);
        }
        // A write that takes nothing sets no errno and could repeat forever, so it ends the loop
        // as EIO.
        if (put == 0) {
            return SystemError("write", path, EIO);
        }
        bytes += put;
        count -= static_cast<std::size_t>(put);
        pos += put;
    }
    return {};
}

} // namespace tarvel::files
