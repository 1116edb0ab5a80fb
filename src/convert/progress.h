#pragma once
// How far a run has got, for a progress display: the run sets the entry numbers, the converters
// add the input bytes they have converted. Plain counters, read at hand-overs on the same thread.

#include <cstdint>

namespace tarvel::convert {

struct Progress {
    std::int64_t entry_number = 0; // from 1; 0 before the first entry
    std::int64_t entry_count = 0;
    std::int64_t bytes_done = 0; // input bytes converted in this run so far
};

} // namespace tarvel::convert
