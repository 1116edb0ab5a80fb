#pragma once
// What the first bytes of a file say about its text. A byte-order mark of UTF-16 (FF FE, FE FF)
// or UTF-32 (FF FE 00 00, 00 00 FE FF) makes it a text of 16-bit or 32-bit code units in that byte
// order, which the converters and the census take unit by unit; any other file is bytes, a UTF-8
// mark included (it holds no CR or LF, so it only gets a name of its own). Only the marks are
// looked at: an encoding is never guessed from the text itself.

#include "convert/kernels/line_break_kernels.h"
#include "files/input_file.h"
#include "files/result.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tarvel::convert {

enum class TextEncoding {
    kBytes,
    kUtf8WithMark,
    kUtf16Le,
    kUtf16Be,
    kUtf32Le,
    kUtf32Be,
};

// The most bytes a mark takes.
inline constexpr std::size_t kLongestMark = 4;

// The encoding that a file's first bytes show: its first kLongestMark bytes, or all of a shorter
// file. FF FE 00 00 is UTF-32LE, not UTF-16LE that begins with U+0000.
[[nodiscard]] TextEncoding EncodingOfStart(std::span<const std::uint8_t> start);

// Reads the first bytes of an open file for EncodingOfStart.
[[nodiscard]] files::Result<TextEncoding> ReadEncoding(files::InputFile& in);

// Bytes per code unit: 1 for bytes (with or without a UTF-8 mark), else 2 or 4.
[[nodiscard]] std::size_t UnitWidth(TextEncoding encoding);

// The CR and LF units of a UTF-16 or UTF-32 encoding, as the kernels compare them.
[[nodiscard]] LineBreakUnits BreakUnitsOf(TextEncoding encoding);

// "bytes", "UTF-8 with mark", "UTF-16LE", "UTF-16BE", "UTF-32LE", "UTF-32BE".
[[nodiscard]] std::string_view EncodingName(TextEncoding encoding);

} // namespace tarvel::convert
