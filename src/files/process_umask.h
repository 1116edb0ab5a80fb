#pragma once
// The process's file-mode creation mask (umask), read once where the program starts and handed
// to whoever gives files a mode, as the kernel reduces a new file's mode by it. Reading it never
// changes it, unless the kernel offers no way to read it (see ProcessUmask).

#include <optional>
#include <string_view>
#include <sys/types.h>

namespace tarvel::files {

class SystemCalls;

// The usual mask, for callers that do not read the process's own (tests, benchmarks).
inline constexpr mode_t kCommonUmask = 022;

// The mask of the "Umask:" line of /proc/self/status text ("Umask:\t0022"); nothing when the
// text has no such line or it holds no octal mask.
[[nodiscard]] std::optional<mode_t> UmaskFromProcStatus(std::string_view status);

// Reads /proc/self/status through calls. Where that file or its line is missing, sets a mask and
// puts the old one back at once, which a thread creating a file at that moment would see: call
// it before any thread is started.
[[nodiscard]] mode_t ProcessUmask(SystemCalls& calls);

} // namespace tarvel::files
