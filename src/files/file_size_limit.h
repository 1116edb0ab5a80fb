#pragma once
// A write beyond the file-size limit (ulimit -f) fails with EFBIG, "File too large", for that
// file alone, instead of SIGXFSZ killing the whole run: both programs, tarvel and the window,
// set the signal to be ignored before they write anything.

namespace tarvel::files {

void IgnoreFileSizeLimitSignal();

} // namespace tarvel::files
