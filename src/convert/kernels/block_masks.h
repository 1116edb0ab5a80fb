#pragma once
// Bit arithmetic shared by the SIMD kernels. Given where the CRs and LFs of a block of up to 64
// bytes or units are (bit i set when byte or unit i is CR, or LF), it says which ones expand
// widens to CR LF and which CRs compact drops. It is plain integer code: loading and classifying
// bytes is left to the kernels.

#include <cstddef>
#include <cstdint>

namespace tarvel::convert::detail {

// Where the CRs and the LFs of a block are: bit i for byte i.
struct LineBreakBits {
    std::uint64_t cr;
    std::uint64_t lf;
};

// Bytes that expand turns into CR LF: an LF whose previous byte is not CR, and a CR whose next
// byte is not LF. prev_is_cr (0 or 1) tells whether the byte before bit 0 is CR; next_is_lf holds
// at most one bit, at the position of the last byte, set when the byte after that one is LF.
[[nodiscard]] constexpr std::uint64_t WidenedBits(std::uint64_t cr, std::uint64_t lf,
                                                  std::uint64_t prev_is_cr,
                                                  std::uint64_t next_is_lf) {
    const std::uint64_t cr_before = (cr << 1) | prev_is_cr;
    const std::uint64_t lf_after = (lf >> 1) | next_is_lf;
    return (lf & ~cr_before) | (cr & ~lf_after);
}

// CRs that compact drops: those followed by LF. next_is_lf is as for WidenedBits; it stays 0 for
// the last byte of a span, whose CR is always kept.
[[nodiscard]] constexpr std::uint64_t DroppedBits(std::uint64_t cr, std::uint64_t lf,
                                                  std::uint64_t next_is_lf) {
    return cr & ((lf >> 1) | next_is_lf);
}

// LFs that to LF drops: those right after a CR, whose CR becomes the LF. prev_is_cr (0 or 1)
// tells whether the byte before bit 0 is CR.
[[nodiscard]] constexpr std::uint64_t DroppedLfBits(std::uint64_t cr, std::uint64_t lf,
                                                    std::uint64_t prev_is_cr) {
    return lf & ((cr << 1) | prev_is_cr);
}

// The number of set bits, without relying on a popcount instruction.
[[nodiscard]] constexpr std::uint64_t CountBits(std::uint64_t bits) {
    bits -= (bits >> 1) & 0x5555555555555555U;
    bits = (bits & 0x3333333333333333U) + ((bits >> 2) & 0x3333333333333333U);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0FU;
    return (bits * 0x0101010101010101U) >> 56;
}

// The index of the lowest set bit, or 64 when none is set, without a branch for the empty case.
[[nodiscard]] constexpr std::size_t LowestBitOr64(std::uint64_t bits) {
    const auto lowest = static_cast<std::size_t>(__builtin_ctzll(bits | (std::uint64_t{1} << 63)));
    return lowest + static_cast<std::size_t>(bits == 0);
}

// The index of the lowest set bit, or `none` (below 64) when no bit below it is set: for masks of
// fewer than 64 units, where `none` is the unit count.
[[nodiscard]] constexpr std::size_t LowestBitOr(std::uint64_t bits, std::size_t none) {
    return static_cast<std::size_t>(__builtin_ctzll(bits | (std::uint64_t{1} << none)));
}

// True when at most two bits are set.
[[nodiscard]] constexpr bool AtMostTwoBits(std::uint64_t bits) {
    const std::uint64_t rest = bits & (bits - 1);
    return (rest & (rest - 1)) == 0;
}

} // namespace tarvel::convert::detail
