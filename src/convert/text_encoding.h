#pragma once
// What the first bytes of a file say about its text. A byte-order mark of UTF-16 (FF FE, FE FF)
// or UTF-32 (FF FE 00 00, 00 00 FE FF) makes it a text of 16-bit or 32-bit code units in that byte
// order, which the converters and the census take unit by unit; any other file is bytes, a UTF-8
// mark included (it holds no CR or LF, so it only gets a name of its own), or the encoding the
// user gave for unmarked text (--encoding). Only the marks are looked at: an encoding is never
// guessed from the text itself.

#include "convert/kernels/line_break_kernels.h"
#include "files/input_file.h"
#include "files/result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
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

// What a file's first bytes show when unmarked text is to be taken as `given` (a UTF-16 or UTF-32
// encoding, or nothing: bytes). A mark always wins, as it says more than an option for a whole
// batch can; FF FE 00 00 under a given UTF-16LE is its mark and a U+0000, not the UTF-32LE mark.
struct FileEncoding {
    TextEncoding encoding = TextEncoding::kBytes;
    bool given = false; // no mark: the encoding is the given one
};
[[nodiscard]] FileEncoding EncodingOfFile(std::span<const std::uint8_t> start,
                                          std::optional<TextEncoding> given);
[[nodiscard]] files::Result<FileEncoding> ReadFileEncoding(files::InputFile& in,
                                                           std::optional<TextEncoding> given);

// The encodings of --encoding, by their names there ("utf-16le", letter case aside); nothing for
// any other name.
[[nodiscard]] std::optional<TextEncoding> GivenEncodingNamed(std::string_view name);
// "utf-16le", "utf-16be", "utf-32le", "utf-32be": the name --encoding takes.
[[nodiscard]] std::string_view GivenEncodingName(TextEncoding encoding);
// The names --encoding takes, for messages: "utf-16le, utf-16be, utf-32le or utf-32be".
inline constexpr const char* kGivenEncodingNames = "utf-16le, utf-16be, utf-32le or utf-32be";

// Bytes per code unit: 1 for bytes (with or without a UTF-8 mark), else 2 or 4.
[[nodiscard]] std::size_t UnitWidth(TextEncoding encoding);

// Bytes the mark of a marked file takes: 0 for bytes, 3 for UTF-8's, else one code unit. An
// encoding taken as given has no mark.
[[nodiscard]] std::size_t MarkSize(FileEncoding encoding);

// The CR and LF units of a UTF-16 or UTF-32 encoding, as the kernels compare them.
[[nodiscard]] LineBreakUnits BreakUnitsOf(TextEncoding encoding);

// "bytes", "UTF-8 with mark", "UTF-16LE", "UTF-16BE", "UTF-32LE", "UTF-32BE".
[[nodiscard]] std::string_view EncodingName(TextEncoding encoding);

} // namespace tarvel::convert
