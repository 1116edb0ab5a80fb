#pragma once
// Lookup tables of the SIMD unit kernels, built at compile time, for units of W = 2 or 4 bytes.
// Shuffle controls, one per mask over the 8 / W units of an 8-byte group: where each byte of the
// group lands when the marked units are widened to CR LF (expand) or dropped (compact), and how
// many bytes the group then yields. Data only: the loops that use them are elsewhere.

#include <cstddef>
#include <cstdint>

namespace tarvel::convert::detail {

// The expand shuffle reads a 16-byte source: lanes 0..7 hold the group, lanes 8 on hold the CR
// unit and then the LF unit, so a widened unit is replaced by those lanes whatever it was.
inline constexpr std::uint8_t kCrUnitLane = 8;
// A control byte with its high bit set makes pshufb write zero; used for the unused lanes.
inline constexpr std::uint8_t kZeroUnitLane = 0x80;

template <std::size_t W> inline constexpr std::size_t kUnitsPerGroup = 8 / W;
template <std::size_t W> inline constexpr std::size_t kGroupMasks = std::size_t{1} << (8 / W);

template <std::size_t W> struct UnitExpandShuffles {
    alignas(16) std::uint8_t control[kGroupMasks<W>][16];
    std::uint8_t length[kGroupMasks<W>]; // bytes: 8 plus W for each widened unit
};

template <std::size_t W> struct UnitCompactShuffles {
    alignas(16) std::uint8_t control[kGroupMasks<W>][8];
    std::uint8_t length[kGroupMasks<W>]; // bytes: 8 less W for each dropped unit
};

template <std::size_t W> constexpr UnitExpandShuffles<W> MakeUnitExpandShuffles() {
    UnitExpandShuffles<W> table{};
    for (std::size_t mask = 0; mask < kGroupMasks<W>; ++mask) {
        std::size_t at = 0;
        for (std::size_t unit = 0; unit < kUnitsPerGroup<W>; ++unit) {
            const bool widened = ((mask >> unit) & 1U) != 0;
            const std::size_t from = widened ? kCrUnitLane : W * unit;
            for (std::size_t b = 0; b < (widened ? 2 * W : W); ++b) {
                table.control[mask][at++] = static_cast<std::uint8_t>(from + b);
            }
        }
        table.length[mask] = static_cast<std::uint8_t>(at);
        for (; at < 16; ++at) {
            table.control[mask][at] = kZeroUnitLane;
        }
    }
    return table;
}

template <std::size_t W> constexpr UnitCompactShuffles<W> MakeUnitCompactShuffles() {
    UnitCompactShuffles<W> table{};
    for (std::size_t mask = 0; mask < kGroupMasks<W>; ++mask) {
        std::size_t at = 0;
        for (std::size_t unit = 0; unit < kUnitsPerGroup<W>; ++unit) {
            if (((mask >> unit) & 1U) != 0) {
                continue;
            }
            for (std::size_t b = 0; b < W; ++b) {
                table.control[mask][at++] = static_cast<std::uint8_t>(W * unit + b);
            }
        }
        table.length[mask] = static_cast<std::uint8_t>(at);
        for (; at < 8; ++at) {
            table.control[mask][at] = kZeroUnitLane;
        }
    }
    return table;
}

template <std::size_t W>
inline constexpr UnitExpandShuffles<W> kUnitExpandShuffles = MakeUnitExpandShuffles<W>();
template <std::size_t W>
inline constexpr UnitCompactShuffles<W> kUnitCompactShuffles = MakeUnitCompactShuffles<W>();

} // namespace tarvel::convert::detail
