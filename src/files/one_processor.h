#pragma once
// How many processors this process may run on (its affinity, as taskset or a container sets
// it). On one only, a thread that reads ahead or writes behind only takes turns with the
// converting one and adds the switches between them: the file layer does its reading and writing
// in line.

namespace tarvel::files {

// At least 1.
[[nodiscard]] int UsableProcessors();

[[nodiscard]] bool OneProcessorOnly();

} // namespace tarvel::files
