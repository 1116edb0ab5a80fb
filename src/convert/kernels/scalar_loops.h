#pragma once
// The byte-at-a-time loops of the kernels, used whole by the portable implementation and for the
// last bytes of a span by the SSE2 one. They follow the rules of line_break_kernels.h exactly and
// make no attempt at speed beyond a simple loop.

#include <cstddef>
#include <cstdint>

#include "convert/kernels/line_break_kernels.h"

namespace tarvel::convert::detail {

inline std::size_t ExpandScalar(const std::uint8_t* in, std::size_t n, std::uint8_t prev, int next,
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

// Reads in[j] before it writes out[k], k <= j, so out == in works.
inline std::size_t CompactScalar(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
    std::size_t k = 0;
    for (std::size_t j = 0; j < n; ++j) {
        const std::uint8_t b = in[j];
        if (b == kCr && j + 1 < n && in[j + 1] == kLf) {
            continue;
        }
        out[k++] = b;
    }
    return k;
}

// Reads in[j] before it writes out[k], k <= j, so out == in works.
inline std::size_t ToLfScalar(const std::uint8_t* in, std::size_t n, std::uint8_t prev,
                              std::uint8_t* out) {
    std::size_t k = 0;
    for (std::size_t j = 0; j < n; ++j) {
        const std::uint8_t b = in[j];
        if (!(b == kLf && prev == kCr)) {
            out[k++] = b == kCr ? kLf : b;
        }
        prev = b;
    }
    return k;
}

} // namespace tarvel::convert::detail
