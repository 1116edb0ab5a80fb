/*
 * Decides from a file's first bytes, and from an encoding the caller may give for unmarked text,
 * how the text is encoded. ReadFileEncoding fetches those bytes and EncodingOfFile weighs the mark
 * found in them against the given encoding. The other functions turn the result into what a
 * conversion needs: unit width, mark size, the CR and LF units, and names.
 */
#include "convert/text_encoding.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <initializer_list>

namespace tarvel::convert {
namespace {

// The size is compared first, so a start shorter than the mark is never read past its end.
bool StartsWith(std::span<const std::uint8_t> start, std::initializer_list<std::uint8_t> mark) {
    return start.size() >= mark.size() && std::equal(mark.begin(), mark.end(), start.begin());
}

bool BigEndian(TextEncoding encoding) {
    return encoding == TextEncoding::kUtf16Be || encoding == TextEncoding::kUtf32Be;
}

// The unit of code point `value` in the encoding's width and byte order, as ReadUnit reads it.
std::uint32_t UnitOf(std::uint32_t value, TextEncoding encoding) {
    const std::size_t width = UnitWidth(encoding);
    std::array<std::uint8_t, 4> bytes{};
    // For CR in UTF-16BE the shifts are 8 and then 0, giving the bytes 00 0D; in UTF-16LE they are
    // 0 and 8, giving 0D 00. Going through ReadUnit lets the result be compared directly with
    // units read from the text.
    for (std::size_t i = 0; i < width; ++i) {
        const std::size_t shift = 8 * (BigEndian(encoding) ? width - 1 - i : i);
        bytes[i] = static_cast<std::uint8_t>(value >> shift);
    }
    return ReadUnit(bytes.data(), width);
}

} // namespace

TextEncoding EncodingOfStart(std::span<const std::uint8_t> start) {
    // The UTF-32LE mark begins with the UTF-16LE one, so it is asked for first.
    if (StartsWith(start, {0xFF, 0xFE, 0x00, 0x00})) {
        return TextEncoding::kUtf32Le;
    }
    if (StartsWith(start, {0x00, 0x00, 0xFE, 0xFF})) {
        return TextEncoding::kUtf32Be;
    }
    if (StartsWith(start, {0xFF, 0xFE})) {
        return TextEncoding::kUtf16Le;
    }
    if (StartsWith(start, {0xFE, 0xFF})) {
        return TextEncoding::kUtf16Be;
    }
    if (StartsWith(start, {0xEF, 0xBB, 0xBF})) {
        return TextEncoding::kUtf8WithMark;
    }
    return TextEncoding::kBytes;
}

files::Result<TextEncoding> ReadEncoding(files::InputFile& in) {
    files::Result<FileEncoding> read = ReadFileEncoding(in, std::nullopt);
    if (!read) {
        return read.error();
    }
    return read.value().encoding;
}

FileEncoding EncodingOfFile(std::span<const std::uint8_t> start,
                            std::optional<TextEncoding> given) {
    const TextEncoding marked = EncodingOfStart(start);
    // A given encoding of one-byte units changes nothing: the mark alone decides.
    if (!given || UnitWidth(*given) == 1) {
        return {marked};
    }
    // FF FE 00 00 is also a UTF-16LE mark followed by a U+0000 unit, and the given encoding
    // settles which is meant. The result still counts as marked, so MarkSize answers 2 and the
    // zero unit belongs to the text.
    if (marked == TextEncoding::kUtf32Le && *given == TextEncoding::kUtf16Le) {
        return {TextEncoding::kUtf16Le};
    }
    if (marked != TextEncoding::kBytes) {
        return {marked};
    }
    // The flag records that no mark was found, which makes MarkSize answer 0.
    return {*given, true};
}

files::Result<FileEncoding> ReadFileEncoding(files::InputFile& in,
                                             std::optional<TextEncoding> given) {
    // A file shorter than the longest mark is asked only for the bytes it has.
    const auto probe = static_cast<std::size_t>(
        std::min<std::int64_t>(in.size(), static_cast<std::int64_t>(kLongestMark)));
    // An empty file needs no read, and a given encoding still applies to it.
    if (probe == 0) {
        return EncodingOfFile({}, given);
    }
    auto start = in.ReadAt(0, probe);
    if (!start) {
        return start.error();
    }
    return EncodingOfFile(start.value(), given);
}

std::optional<TextEncoding> GivenEncodingNamed(std::string_view name) {
    for (const TextEncoding encoding : {TextEncoding::kUtf16Le, TextEncoding::kUtf16Be,
                                        TextEncoding::kUtf32Le, TextEncoding::kUtf32Be}) {
        const std::string_view known = GivenEncodingName(encoding);
        // Only the caller's name is folded to lower case, as the known names already are, and only
        // A to Z, whatever the locale. "UTF-16LE" is accepted; "utf-16" matches nothing, because
        // the lengths must agree too.
        if (std::ranges::equal(name, known, [](char a, char b) {
                return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
            })) {
            return encoding;
        }
    }
    return std::nullopt;
}

std::string_view GivenEncodingName(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::kBytes:
    case TextEncoding::kUtf8WithMark:
        assert(false && "only UTF-16 and UTF-32 are given by name");
        return "bytes";
    case TextEncoding::kUtf16Le:
        return "utf-16le";
    case TextEncoding::kUtf16Be:
        return "utf-16be";
    case TextEncoding::kUtf32Le:
        return "utf-32le";
    case TextEncoding::kUtf32Be:
        return "utf-32be";
    }
    return "bytes";
}

std::size_t UnitWidth(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::kBytes:
    case TextEncoding::kUtf8WithMark:
        return 1;
    case TextEncoding::kUtf16Le:
    case TextEncoding::kUtf16Be:
        return 2;
    case TextEncoding::kUtf32Le:
    case TextEncoding::kUtf32Be:
        return 4;
    }
    return 1;
}

std::size_t MarkSize(FileEncoding encoding) {
    // Without a mark the text starts at byte 0, even though its units are wide.
    if (encoding.given) {
        return 0;
    }
    switch (encoding.encoding) {
    case TextEncoding::kBytes:
        return 0;
    case TextEncoding::kUtf8WithMark:
        return 3;
    case TextEncoding::kUtf16Le:
    case TextEncoding::kUtf16Be:
    case TextEncoding::kUtf32Le:
    case TextEncoding::kUtf32Be:
        // The mark is the single code point U+FEFF, one unit in these encodings, so it takes 2 or
        // 4 bytes.
        return UnitWidth(encoding.encoding);
    }
    return 0;
}

LineBreakUnits BreakUnitsOf(TextEncoding encoding) {
    // Callers must branch on UnitWidth first and keep one-byte text away from here.
    assert(UnitWidth(encoding) > 1 && "bytes have no units");
    return LineBreakUnits{UnitOf(kCr, encoding), UnitOf(kLf, encoding)};
}

std::string_view EncodingName(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::kBytes:
        return "bytes";
    case TextEncoding::kUtf8WithMark:
        return "UTF-8 with mark";
    case TextEncoding::kUtf16Le:
        return "UTF-16LE";
    case TextEncoding::kUtf16Be:
        return "UTF-16BE";
    case TextEncoding::kUtf32Le:
        return "UTF-32LE";
    case TextEncoding::kUtf32Be:
        return "UTF-32BE";
    }
    return "bytes";
}

} // namespace tarvel::convert
