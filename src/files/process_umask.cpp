/*
 * Finds the umask by reading the start of /proc/self/status into a fixed buffer and parsing the
 * octal number after kUmaskKey. When that gives nothing, ProcessUmask gets it from umask itself by
 * setting one and restoring the old.
 */
#include "files/process_umask.h"

#include "files/retry.h"
#include "files/system_calls.h"
#include "files/unique_fd.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <sys/stat.h>

namespace tarvel::files {
namespace {

constexpr std::string_view kUmaskKey = "Umask:";

// The status file's first bytes; the mask is on its third line, far inside them.
class StatusText {
public:
    explicit StatusText(SystemCalls& calls) {
        const UniqueFd file(calls, RetryInterrupted([&] {
                                return calls.Open("/proc/self/status", O_RDONLY | O_CLOEXEC, 0);
                            }));
        while (file.valid() && length_ < bytes_.size()) {
            // A read may bring fewer bytes than asked, so reading goes on until the buffer is
            // full, the file ends or a read fails. What came before a failure is kept.
            const ssize_t got = RetryInterrupted([&] {
                return calls.Pread(file.get(), bytes_.data() + length_, bytes_.size() - length_,
                                   static_cast<off_t>(length_));
            });
            if (got <= 0) {
                break;
            }
            length_ += static_cast<std::size_t>(got);
        }
    }

    [[nodiscard]] std::string_view text() const { return {bytes_.data(), length_}; }

private:
    std::array<char, 4096> bytes_{};
    std::size_t length_ = 0;
};

} // namespace

std::optional<mode_t> UmaskFromProcStatus(std::string_view status) {
    for (std::size_t at = 0; at < status.size();) {
        const std::size_t end = std::min(status.find('\n', at), status.size());
        std::string_view line = status.substr(at, end - at);
        at = end + 1;
        if (!line.starts_with(kUmaskKey)) {
            continue;
        }
        line.remove_prefix(kUmaskKey.size());
        while (!line.empty() && (line.front() == '\t' || line.front() == ' ')) {
            line.remove_prefix(1);
        }
        unsigned value = 0;
        const auto [rest, failed] =
            std::from_chars(line.data(), line.data() + line.size(), value, 8);
        // The whole rest of the line must be octal: "0022" gives 18, while "0028" stops at the 8
        // and is refused, as is "1000" for exceeding 0777.
        if (failed != std::errc{} || rest != line.data() + line.size() || rest == line.data() ||
            value > 0777) {
            return std::nullopt;
        }
        return static_cast<mode_t>(value);
    }
    return std::nullopt;
}

mode_t ProcessUmask(SystemCalls& calls) {
    if (const std::optional<mode_t> read = UmaskFromProcStatus(StatusText(calls).text())) {
        return *read;
    }
    // umask tells the old mask only by setting a new one; with 022 in between, a file created then
    // still lacks write permission for group and others.
    const mode_t mask = ::umask(kCommonUmask);
    ::umask(mask);
    return mask;
}

} // namespace tarvel::files
