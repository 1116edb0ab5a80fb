#pragma once
// The loops of the converters, over one span of input held in memory: over bytes, and over
// the 16-bit and 32-bit code units of UTF-16 and UTF-32 text. They know nothing of files, chunks,
// encodings or the message loop; the converters feed them spans and carry the state from one span
// to the next. Several implementations compute the same bytes (portable, SSE2, SSSE3, AVX2,
// AVX-512); BestKernels() picks the fastest that this processor runs.

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace tarvel::convert {

inline constexpr std::uint8_t kCr = 13;
inline constexpr std::uint8_t kLf = 10;
// "next" of ExpandLineBreaks when the span ends the file: no byte follows.
inline constexpr int kNoNextByte = -1;

// LF to CR LF. Every line break becomes CR LF: an LF not preceded by CR, and a CR not followed by
// LF, each give CR LF; a CR LF pair is copied; every other byte is copied unchanged.
// prev is the byte before in[0] (0 at the start of the file); next is the byte after in[n - 1],
// or kNoNextByte at the end of the file. out has room for 2 * n bytes, and in and out do not
// overlap. Returns the bytes written. Any byte of the room may be written, also past the returned
// count; nothing outside in[0, n) is read, and neither pointer needs any alignment.
using ExpandFn = std::size_t (*)(const std::uint8_t* in, std::size_t n, std::uint8_t prev, int next,
                                 std::uint8_t* out);

// CR LF to LF within the span: every CR directly followed by LF inside the span is dropped; every
// other byte is copied, a CR at in[n - 1] too (the caller mends a pair split between spans).
// out has room for n bytes (out == in is allowed; other overlaps are not). Returns the bytes
// written. Any byte of the room may be written, also past the returned count; nothing outside
// in[0, n) is read, and neither pointer needs any alignment.
using CompactFn = std::size_t (*)(const std::uint8_t* in, std::size_t n, std::uint8_t* out);

// Every line break to LF: a CR becomes LF, and an LF right after a CR is dropped, so a CR LF pair
// and a lone CR each give LF and a lone LF stays. Whether a CR ends a pair is thus settled by the
// LF after it, also when that LF opens the next span: prev is the byte before in[0] (0 at the
// start of the file). out has room for n bytes (out == in is allowed; other overlaps are not).
// Returns the bytes written; the room, reads and alignment are as for CompactFn.
using ToLfFn = std::size_t (*)(const std::uint8_t* in, std::size_t n, std::uint8_t prev,
                               std::uint8_t* out);

// The CR and LF units of a text of 16-bit or 32-bit code units, each the value that ReadUnit gives
// for the unit's bytes in the text's byte order; so one kernel serves both byte orders.
struct LineBreakUnits {
    std::uint32_t cr;
    std::uint32_t lf;
};

// The unit of width 2 or 4 at bytes, read in this processor's byte order.
inline std::uint32_t ReadUnit(const std::uint8_t* bytes, std::size_t width) {
    assert((width == 2 || width == 4) && "units are 2 or 4 bytes wide");
    if (width == 2) {
        std::uint16_t unit = 0;
        std::memcpy(&unit, bytes, 2);
        return unit;
    }
    std::uint32_t unit = 0;
    std::memcpy(&unit, bytes, 4);
    return unit;
}

// ExpandFn over `units` code units of the kernel's width (in holds width * units bytes), a unit
// being CR or LF when it equals breaks.cr or breaks.lf. prev_is_cr: the unit before the span is
// CR; next_is_lf: the unit after it is LF (false at the end of the file, and before a trailing
// part of a unit). out has room for 2 * units units; in and out do not overlap. Returns the units
// written. Any byte of the room may be written, also past the returned count; nothing outside the
// span is read, and neither pointer needs any alignment.
using ExpandUnitsFn = std::size_t (*)(const std::uint8_t* in, std::size_t units,
                                      LineBreakUnits breaks, bool prev_is_cr, bool next_is_lf,
                                      std::uint8_t* out);

// CompactFn over `units` code units: every CR unit directly followed by an LF unit inside the
// span is dropped; every other unit is copied, a CR unit ending the span too. out has room for
// `units` units; in and out do not overlap. Returns the units written; the room, reads and
// alignment are as for ExpandUnitsFn.
using CompactUnitsFn = std::size_t (*)(const std::uint8_t* in, std::size_t units,
                                       LineBreakUnits breaks, std::uint8_t* out);

// ToLfFn over `units` code units; prev_is_cr: the unit before the span is CR. out has room for
// `units` units (out == in is allowed). Returns the units written; the room, reads and alignment
// are as for ExpandUnitsFn.
using ToLfUnitsFn = std::size_t (*)(const std::uint8_t* in, std::size_t units,
                                    LineBreakUnits breaks, bool prev_is_cr, std::uint8_t* out);

struct UnitKernels {
    ExpandUnitsFn expand;
    CompactUnitsFn compact;
    ToLfUnitsFn to_lf;
};

struct Kernels {
    std::string_view name;
    ExpandFn expand;
    CompactFn compact;
    ToLfFn to_lf;
    UnitKernels units16; // UTF-16
    UnitKernels units32; // UTF-32

    [[nodiscard]] UnitKernels ForUnitsOf(std::size_t width) const {
        assert((width == 2 || width == 4) && "units are 2 or 4 bytes wide");
        return width == 2 ? units16 : units32;
    }
};

// A kernel set built into this program, and whether this processor runs it.
struct BuiltKernels {
    Kernels kernels;
    bool runnable;
};

// Every implementation built into this program, the portable one first, also those whose
// instructions this processor lacks: for tests, which list them all and skip those.
[[nodiscard]] std::vector<BuiltKernels> AllBuiltKernels();

// Every implementation this processor can run, the portable one first.
[[nodiscard]] std::vector<Kernels> AvailableKernels();

// The fastest of AvailableKernels().
[[nodiscard]] Kernels BestKernels();

// The portable implementation: plain C++, any processor.
[[nodiscard]] Kernels PortableKernels();

} // namespace tarvel::convert
