#pragma once
// How many processors this process may run on (its affinity, as taskset or a container sets
// it). On one only, a thread that reads ahead or writes behind only takes turns with the
// converting one and adds the switches between them: the file layer does its reading and writing
// in line, unless its caller asks for the threads (FileThreads).

namespace tarvel::files {

// At least 1.
[[nodiscard]] int UsableProcessors();

[[nodiscard]] bool OneProcessorOnly();

// Whether a large input is read ahead and a large output written behind on threads of their own.
enum class FileThreads {
    kUnlessOneProcessor, // where they run beside the converting thread
    kAlways,             // on one processor too: for a caller that looks at the threads themselves
};

// Whether files opened with that choice get their threads, asked when a file would start one.
[[nodiscard]] bool FileThreadsRun(FileThreads threads);

} // namespace tarvel::files
