/*
 * Builds the list of kernel sets compiled for this platform, each marked with whether the
 * processor can run it, and answers three queries from it. Each query rebuilds the list, so
 * nothing is shared between calls. Order carries the ranking: the portable set comes first and
 * faster ones follow.
 */
#include <array>
#include <cstddef>

#include "convert/kernels/line_break_kernels.h"
#include "convert/kernels/x86_kernels.h"

namespace tarvel::convert {
namespace {

// Fixed room for the five sets of an x86-64 build; Add does not check the bound, so a sixth set
// needs a larger array.
struct BuiltList {
    std::array<BuiltKernels, 5> items;
    std::size_t count = 0;

    void Add(Kernels kernels, bool runnable) { items[count++] = BuiltKernels{kernels, runnable}; }
};

#if defined(__x86_64__)
// What the AVX-512 kernels use beyond AVX2; __builtin_cpu_supports also asks whether the system
// saves the wider registers.
bool RunsAvx512() {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}
#endif

// Slowest first, so the last runnable one is the fastest this processor runs.
BuiltList Built() {
    BuiltList list;
    list.Add(PortableKernels(), true);
#if defined(__x86_64__) || defined(__i386__)
    // Fills the processor data that __builtin_cpu_supports reads, so it comes before those checks.
    __builtin_cpu_init();
    list.Add(detail::Sse2Kernels(), true);
    list.Add(detail::Ssse3Kernels(), __builtin_cpu_supports("ssse3"));
    list.Add(detail::Avx2Kernels(), __builtin_cpu_supports("avx2"));
#endif
#if defined(__x86_64__)
    list.Add(detail::Avx512Kernels(), RunsAvx512());
#endif
    return list;
}

} // namespace

std::vector<BuiltKernels> AllBuiltKernels() {
    const BuiltList list = Built();
    // Entries past count were never filled, as on 32-bit x86, where four of five are used.
    const auto end = list.items.begin() + static_cast<std::ptrdiff_t>(list.count);
    return std::vector<BuiltKernels>(list.items.begin(), end);
}

std::vector<Kernels> AvailableKernels() {
    std::vector<Kernels> runnable;
    for (const BuiltKernels& built : AllBuiltKernels()) {
        if (built.runnable) {
            runnable.push_back(built.kernels);
        }
    }
    return runnable;
}

Kernels BestKernels() {
    const BuiltList list = Built();
    // Entry 0 is the portable set, runnable everywhere, so there is always a result.
    Kernels best = list.items[0].kernels;
    for (std::size_t i = 1; i < list.count; ++i) {
        if (list.items[i].runnable) {
            // Later entries overwrite earlier ones: with SSSE3 but no AVX2 or AVX-512, index 2
            // stays.
            best = list.items[i].kernels;
        }
    }
    return best;
}

} // namespace tarvel::convert
