// SSSE3: blocks of 64 bytes are classified 16 bytes at a time; a block with something to change
// goes through pshufb 8 bytes at a time, each group rearranged by the table entry for its 8-bit
// mask. The last bytes of a span go through the same code on a zero-padded copy.

#include "convert/kernels/x86_kernels.h"

#if defined(__x86_64__)

#include <tmmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "convert/kernels/block_masks.h"
#include "convert/kernels/shuffle_tables.h"

namespace tarvel::convert::detail {
namespace {

constexpr std::size_t kBlock = 64;
constexpr std::size_t kGroup = 8;

struct Block {
    __m128i part[4];
};

struct Masks {
    std::uint64_t cr;
    std::uint64_t lf;
};

__attribute__((always_inline, target("ssse3"))) inline Block LoadBlock(const std::uint8_t* in) {
    Block block;
    #pragma GCC unroll 4
    for (std::size_t q = 0; q < 4; ++q) {
        block.part[q] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * q));
    }
    return block;
}

__attribute__((always_inline, target("ssse3"))) inline void StoreBlock(const Block& block,
                                                                       std::uint8_t* out) {
    #pragma GCC unroll 4
    for (std::size_t q = 0; q < 4; ++q) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * q), block.part[q]);
    }
}

__attribute__((always_inline, target("ssse3"))) inline Masks Classify(const Block& block) {
    const __m128i cr = _mm_set1_epi8(static_cast<char>(kCr));
    const __m128i lf = _mm_set1_epi8(static_cast<char>(kLf));
    Masks masks{0, 0};
    #pragma GCC unroll 4
    for (std::size_t q = 0; q < 4; ++q) {
        const auto cr_bits =
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block.part[q], cr)));
        const auto lf_bits =
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block.part[q], lf)));
        masks.cr |= static_cast<std::uint64_t>(cr_bits) << (16 * q);
        masks.lf |= static_cast<std::uint64_t>(lf_bits) << (16 * q);
    }
    return masks;
}

// Widens groups 8-byte groups of in by the bits of widened. Each group stores 16 bytes, of which
// the first 8 to 16 count, so out needs room for 16 bytes past the output of the last group.
__attribute__((always_inline, target("ssse3"))) inline std::size_t
ExpandGroups(const std::uint8_t* in, std::size_t groups, std::uint64_t widened, std::uint8_t* out) {
    const __m128i cr_lf = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, static_cast<char>(kCr),
                                        static_cast<char>(kLf), 0, 0, 0, 0, 0, 0);
    std::size_t k = 0;
#pragma GCC unroll 8
    for (std::size_t g = 0; g < groups; ++g) {
        const auto mask = static_cast<std::size_t>((widened >> (kGroup * g)) & 0xFFU);
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + kGroup * g));
        const __m128i control =
            _mm_load_si128(reinterpret_cast<const __m128i*>(kExpandShuffles.control[mask]));
        const __m128i wide = _mm_shuffle_epi8(_mm_or_si128(bytes, cr_lf), control);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), wide);
        k += kExpandShuffles.length[mask];
    }
    return k;
}

// Drops the bytes of groups 8-byte groups of in whose bits are set in dropped. Each group stores
// 8 bytes at the current output position; that never passes the end of the group just loaded, so
// out == in works.
__attribute__((always_inline, target("ssse3"))) inline std::size_t
CompactGroups(const std::uint8_t* in, std::size_t groups, std::uint64_t dropped,
              std::uint8_t* out) {
    std::size_t k = 0;
#pragma GCC unroll 8
    for (std::size_t g = 0; g < groups; ++g) {
        const auto mask = static_cast<std::size_t>((dropped >> (kGroup * g)) & 0xFFU);
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + kGroup * g));
        const __m128i control =
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kCompactShuffles.control[mask]));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), _mm_shuffle_epi8(bytes, control));
        k += kCompactShuffles.length[mask];
    }
    return k;
}

// The last count (1..63) bytes of a span, copied into a zero-padded block so that nothing is read
// past the span; zero bytes are neither CR nor LF, so they leave the masks alone. The output is
// built in a scratch buffer because the groups store past the end of their output.
__attribute__((target("ssse3"))) std::size_t ExpandTail(const std::uint8_t* in, std::size_t count,
                                                        std::uint64_t prev_is_cr, int next,
                                                        std::uint8_t* out) {
    alignas(16) std::uint8_t padded[kBlock] = {};
    std::memcpy(padded, in, count);
    const Masks masks = Classify(LoadBlock(padded));
    const std::uint64_t next_is_lf = static_cast<std::uint64_t>(next == kLf) << (count - 1);
    const std::uint64_t widened = WidenedBits(masks.cr, masks.lf, prev_is_cr, next_is_lf);
    const std::size_t groups = (count + kGroup - 1) / kGroup;
    alignas(16) std::uint8_t wide[2 * kBlock];
    const std::size_t padding = groups * kGroup - count; // come out last, one byte each
    const std::size_t written = ExpandGroups(padded, groups, widened, wide) - padding;
    std::memcpy(out, wide, written);
    return written;
}

__attribute__((target("ssse3"))) std::size_t CompactTail(const std::uint8_t* in, std::size_t count,
                                                         std::uint8_t* out) {
    alignas(16) std::uint8_t padded[kBlock] = {};
    std::memcpy(padded, in, count);
    const Masks masks = Classify(LoadBlock(padded));
    const std::uint64_t dropped = DroppedBits(masks.cr, masks.lf, 0);
    const std::size_t groups = (count + kGroup - 1) / kGroup;
    alignas(16) std::uint8_t narrow[kBlock];
    const std::size_t padding = groups * kGroup - count;
    const std::size_t written = CompactGroups(padded, groups, dropped, narrow) - padding;
    std::memcpy(out, narrow, written);
    return written;
}

__attribute__((target("ssse3"))) std::size_t
ExpandSsse3(const std::uint8_t* in, std::size_t n, std::uint8_t prev, int next, std::uint8_t* out) {
    std::size_t j = 0;
    std::size_t k = 0;
    std::uint64_t prev_is_cr = prev == kCr ? 1 : 0;
    for (; j + kBlock <= n; j += kBlock) {
        const Block block = LoadBlock(in + j);
        const Masks masks = Classify(block);
        const bool next_is_lf = j + kBlock < n ? in[j + kBlock] == kLf : next == kLf;
        const std::uint64_t widened = WidenedBits(masks.cr, masks.lf, prev_is_cr,
                                                  static_cast<std::uint64_t>(next_is_lf) << 63);
        prev_is_cr = masks.cr >> 63;
        if (widened == 0) {
            StoreBlock(block, out + k);
            k += kBlock;
        } else {
            // Output so far is at most 2 * j bytes, so the stores of the last group end by
            // 2 * (j + kBlock) <= 2 * n.
            k += ExpandGroups(in + j, kBlock / kGroup, widened, out + k);
        }
    }
    if (j < n) {
        k += ExpandTail(in + j, n - j, prev_is_cr, next, out + k);
    }
    return k;
}

// Output never gets ahead of input and every store covers only bytes already loaded, so
// out == in works.
__attribute__((target("ssse3"))) std::size_t CompactSsse3(const std::uint8_t* in, std::size_t n,
                                                          std::uint8_t* out) {
    std::size_t j = 0;
    std::size_t k = 0;
    for (; j + kBlock <= n; j += kBlock) {
        const Block block = LoadBlock(in + j);
        const Masks masks = Classify(block);
        const bool next_is_lf = j + kBlock < n && in[j + kBlock] == kLf;
        const std::uint64_t dropped =
            DroppedBits(masks.cr, masks.lf, static_cast<std::uint64_t>(next_is_lf) << 63);
        if (dropped == 0) {
            StoreBlock(block, out + k);
            k += kBlock;
        } else {
            k += CompactGroups(in + j, kBlock / kGroup, dropped, out + k);
        }
    }
    if (j < n) {
        k += CompactTail(in + j, n - j, out + k);
    }
    return k;
}

} // namespace

Kernels Ssse3Kernels() {
    return Kernels{"ssse3", ExpandSsse3, CompactSsse3};
}

} // namespace tarvel::convert::detail

#endif
