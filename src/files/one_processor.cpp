/*
 * Counts the processors this process's affinity mask allows, or the hardware's where the platform
 * is neither Windows nor Linux, and turns the count into a yes or no on starting file threads.
 */
#include "files/one_processor.h"

#include <algorithm>

#ifdef _WIN32
#include <bit>
#include <windows.h>
#else
#include <sched.h>
#include <thread>
#endif

namespace tarvel::files {

int UsableProcessors() {
#ifdef _WIN32
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) == 0) {
        return 1;
    }
    return std::max(1, std::popcount(static_cast<unsigned long long>(process)));
#elif defined(__linux__)
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    return sched_getaffinity(0, sizeof(cpus), &cpus) == 0 ? std::max(1, CPU_COUNT(&cpus)) : 1;
#else
    // hardware_concurrency may answer 0 for an unknown count; raised to 1, it keeps
    // kUnlessOneProcessor without threads.
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
#endif
}

bool OneProcessorOnly() {
    return UsableProcessors() == 1;
}

bool FileThreadsRun(FileThreads threads) {
    switch (threads) {
    case FileThreads::kUnlessOneProcessor:
        return !OneProcessorOnly();
    case FileThreads::kAlways:
        return true;
    }
    return true;
}

} // namespace tarvel::files
