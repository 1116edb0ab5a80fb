#include "convert/kernels/line_break_kernels.h"

#include <cstring>

namespace tarvel::convert {
namespace {

std::size_t ExpandPortable(const std::uint8_t* in, std::size_t n, std::uint8_t prev, int next,
                           std::uint8_t* out) {
    std::size_t k = 0;
    for (std::size_t j = 0; j < n; ++j) {
        const std::uint8_t b = in[j];
        if (b == kLf) {
            if (prev != kCr) {
                out[k++] = kCr;
            }
            out[k++] = kLf;
        } else if (b == kCr) {
            const int following = j + 1 < n ? in[j + 1] : next;
            out[k++] = kCr;
            if (following != kLf) {
                out[k++] = kLf;
            }
        } else {
            out[k++] = b;
        }
        prev = b;
    }
    return k;
}

std::size_t CompactPortable(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
    std::size_t k = 0;
    for (std::size_t j = 0; j < n; ++j) {
        if (in[j] == kCr && j + 1 < n && in[j + 1] == kLf) {
            continue;
        }
        out[k++] = in[j];
    }
    return k;
}

} // namespace

Kernels PortableKernels() { return Kernels{"portable", ExpandPortable, CompactPortable}; }

std::vector<Kernels> AvailableKernels() { return {PortableKernels()}; }

Kernels BestKernels() { return AvailableKernels().back(); }

} // namespace tarvel::convert
