#include "files/process_umask.h"

namespace tarvel::files {

// Windows has no creation mask: a new file is writable unless it is made read-only.
mode_t ProcessUmask(SystemCalls& /*calls*/) {
    return kCommonUmask;
}

} // namespace tarvel::files
