#pragma once
// The line breaks of a file, counted without converting it: CR LF pairs, lone LFs and lone CRs,
// whether a NUL makes it look binary, and its encoding. In a file that begins with a UTF-16 or
// UTF-32 mark they are counted in code units, as the converters take them, and a NUL is a U+0000
// unit; so they are in a file without a mark when an encoding is given for unmarked text. The file
// is read through the file layer in large reads; a pair split between two reads is one pair.
// Nothing is written.

#include "convert/text_encoding.h"
#include "files/result.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tarvel::files {
class FileAccess;
}

namespace tarvel::convert {

struct LineBreakCensus {
    std::int64_t crlf = 0;     // CR directly followed by LF
    std::int64_t lone_lf = 0;  // LF not preceded by CR
    std::int64_t lone_cr = 0;  // CR not followed by LF, the last byte of the file included
    bool looks_binary = false; // a NUL byte somewhere
    TextEncoding encoding = TextEncoding::kBytes;
    // The text's last unit is neither LF nor CR: its last line has no line break. Not so for a
    // text without units (an empty file, a mark alone); a trailing part of a unit is no unit.
    bool missing_final_line_break = false;
    bool encoding_given = false; // no mark: the encoding is the one given for unmarked text

    friend bool operator==(const LineBreakCensus&, const LineBreakCensus&) = default;
};

// Counts over the consecutive spans of one file in an encoding. Every span holds whole units but
// the last, whose trailing part of a unit is no line break and no NUL.
class LineBreakCounter {
public:
    explicit LineBreakCounter(TextEncoding encoding = TextEncoding::kBytes);
    void Count(std::span<const std::uint8_t> bytes);
    // The counts so far; a CR that ends the last span counted is taken as lone.
    [[nodiscard]] LineBreakCensus census() const;

private:
    TextEncoding encoding_;
    std::size_t width_;
    std::int64_t lf_ = 0;
    std::int64_t cr_ = 0;
    std::int64_t pairs_ = 0;
    bool nul_ = false;
    bool ends_in_cr_ = false;
    bool ends_in_text_ = false;
};

// Reads the file at path from start to end; a file without a mark is taken as given_encoding
// (nothing: bytes). Fails as opening or reading fails; a file that shrinks while it is read is a
// read failure.
[[nodiscard]] files::Result<LineBreakCensus>
TakeLineBreakCensus(files::FileAccess& files, const std::string& path,
                    std::optional<TextEncoding> given_encoding = std::nullopt);

} // namespace tarvel::convert
