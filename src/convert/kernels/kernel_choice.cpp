#include <array>
#include <cstddef>

#include "convert/kernels/line_break_kernels.h"
#include "convert/kernels/x86_kernels.h"

namespace tarvel::convert {
namespace {

struct RunnableKernels {
    std::array<Kernels, 4> items;
    std::size_t count = 0;

    void Add(Kernels kernels) { items[count++] = kernels; }
};

// Slowest first, so the last is the fastest this processor runs.
RunnableKernels Runnable() {
    RunnableKernels list;
    list.Add(PortableKernels());
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    list.Add(detail::Sse2Kernels());
    if (__builtin_cpu_supports("ssse3")) {
        list.Add(detail::Ssse3Kernels());
    }
    if (__builtin_cpu_supports("avx2")) {
        list.Add(detail::Avx2Kernels());
    }
#endif
    return list;
}

} // namespace

std::vector<Kernels> AvailableKernels() {
    const RunnableKernels list = Runnable();
    const auto end = list.items.begin() + static_cast<std::ptrdiff_t>(list.count);
    return std::vector<Kernels>(list.items.begin(), end);
}

Kernels BestKernels() {
    const RunnableKernels list = Runnable();
    return list.items[list.count - 1];
}

} // namespace tarvel::convert
