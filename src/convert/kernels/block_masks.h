#pragma once
// Bit arithmetic shared by the SIMD kernels. Given where the CRs and LFs of a block of up to 64
// bytes are (bit i set when byte i is CR, or LF), it says which bytes expand widens to CR LF and
// which CRs compact drops. It is plain integer code: loading and classifying bytes is left to the
// kernels.

#include <cstdint>

namespace tarvel::convert::detail {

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

} // namespace tarvel::convert::detail
