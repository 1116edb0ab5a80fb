#pragma once
// Lookup tables of the SIMD kernels, built at compile time. Shuffle controls, one per 8-bit mask
// over an 8-byte group: where each byte of the group lands when the marked bytes are widened to
// CR LF (expand) or dropped (compact), and how many bytes the group then yields; and a window of
// lane masks for blends. Data only: the loops that use them are elsewhere.

#include <cstddef>
#include <cstdint>

namespace tarvel::convert::detail {

// The expand shuffle reads a 16-byte source: lanes 0..7 hold the group, lanes 8 and 9 hold CR and
// LF, so a widened byte is replaced by lanes 8, 9 whatever it was.
inline constexpr std::uint8_t kCrLane = 8;
inline constexpr std::uint8_t kLfLane = 9;
// A control byte with its high bit set makes pshufb write zero; used for the unused lanes.
inline constexpr std::uint8_t kZeroLane = 0x80;

struct ExpandShuffles {
    alignas(16) std::uint8_t control[256][16];
    std::uint8_t length[256]; // 8 plus the number of widened bytes
};

struct CompactShuffles {
    alignas(16) std::uint8_t control[256][8];
    std::uint8_t length[256]; // 8 minus the number of dropped bytes
};

constexpr ExpandShuffles MakeExpandShuffles() {
    ExpandShuffles table{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        unsigned at = 0;
        for (unsigned i = 0; i < 8; ++i) {
            if (((mask >> i) & 1U) != 0) {
                table.control[mask][at++] = kCrLane;
                table.control[mask][at++] = kLfLane;
            } else {
                table.control[mask][at++] = static_cast<std::uint8_t>(i);
            }
        }
        table.length[mask] = static_cast<std::uint8_t>(at);
        for (; at < 16; ++at) {
            table.control[mask][at] = kZeroLane;
        }
    }
    return table;
}

constexpr CompactShuffles MakeCompactShuffles() {
    CompactShuffles table{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        unsigned at = 0;
        for (unsigned i = 0; i < 8; ++i) {
            if (((mask >> i) & 1U) == 0) {
                table.control[mask][at++] = static_cast<std::uint8_t>(i);
            }
        }
        table.length[mask] = static_cast<std::uint8_t>(at);
        for (; at < 8; ++at) {
            table.control[mask][at] = kZeroLane;
        }
    }
    return table;
}

// A window of lane masks for blends over a 64-byte block: the 16 or 32 bytes at LanesFrom(first)
// + o, o < 64, have 0xFF in the lanes o, o + 1, ... that are at or past lane first (0 to 64; 64
// selects none) and 0 in the others.
struct LaneWindow {
    alignas(64) std::uint8_t bytes[128];
};

constexpr LaneWindow MakeLaneWindow() {
    LaneWindow window{};
    for (std::size_t i = 64; i < 128; ++i) {
        window.bytes[i] = 0xFF;
    }
    return window;
}

inline constexpr LaneWindow kLaneWindow = MakeLaneWindow();

inline const std::uint8_t* LanesFrom(std::size_t first) {
    return kLaneWindow.bytes + 64 - first;
}

inline constexpr ExpandShuffles kExpandShuffles = MakeExpandShuffles();
inline constexpr CompactShuffles kCompactShuffles = MakeCompactShuffles();

} // namespace tarvel::convert::detail
