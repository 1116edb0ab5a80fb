// The converters (unix2dos, dos2unix and fix's two), with every kernel this processor runs, on a
// real file holding the input's bytes after some padding, read and written through buffers whose
// size the first byte picks, so that buffer and chunk boundaries fall everywhere. The output must
// be the model's bytes, and the input must be called binary exactly when it holds a NUL byte. The
// line-break census of the same file, read through the same buffers, must give the model's counts.
// An input that begins with the byte-order mark of UTF-16 or UTF-32 keeps it in front of the
// padding, which is then made of units, and the model then works on code units of that width and
// byte order. The same bytes converted in place must give the same results (and be left untouched
// when nothing changes), and so must the stream conversion fed in pieces of a size the first byte
// picks too. A missing last line break added must be the model's too.

#include "convert/line_break_census.h"
#include "convert/line_break_stream.h"
#include "convert/mod_tarvel.h"
#include "convert/to_line_break.h"
#include "files/file_access.h"
#include "files/system_calls.h"
#include "fuzz_input.h"
#include "null_desktop.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

using namespace tarvel;

// A text as a sequence of units: bytes, or the whole code units of UTF-16 or UTF-32 in their
// byte order, and the bytes of a trailing part of a unit.
struct Units {
    std::size_t width = 1;
    bool big_endian = false;
    std::vector<std::uint32_t> units;
    std::string tail;
};

// The width and byte order a mark at the start of bytes gives: width 1 when there is none of
// UTF-16 or UTF-32 (a UTF-8 mark leaves bytes).
struct Mark {
    std::size_t width = 1;
    bool big_endian = false;
};

Mark MarkOf(const std::string& bytes) {
    const auto starts = [&](std::string_view mark) { return bytes.starts_with(mark); };
    if (starts({"\xFF\xFE\0\0", 4})) {
        return {4, false};
    }
    if (starts({"\0\0\xFE\xFF", 4})) {
        return {4, true};
    }
    if (starts("\xFF\xFE")) {
        return {2, false};
    }
    if (starts("\xFE\xFF")) {
        return {2, true};
    }
    return {1, false};
}

Units Split(const std::string& bytes, Mark mark) {
    Units text{mark.width, mark.big_endian, {}, {}};
    std::size_t at = 0;
    for (; at + mark.width <= bytes.size(); at += mark.width) {
        std::uint32_t unit = 0;
        for (std::size_t i = 0; i < mark.width; ++i) {
            const std::size_t shift = 8 * (mark.big_endian ? mark.width - 1 - i : i);
            unit |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << shift;
        }
        text.units.push_back(unit);
    }
    text.tail = bytes.substr(at);
    return text;
}

std::string Join(const Units& text, const std::vector<std::uint32_t>& units) {
    std::string bytes;
    for (const std::uint32_t unit : units) {
        for (std::size_t i = 0; i < text.width; ++i) {
            const std::size_t shift = 8 * (text.big_endian ? text.width - 1 - i : i);
            bytes += static_cast<char>((unit >> shift) & 0xFF);
        }
    }
    return bytes + text.tail;
}

constexpr std::uint32_t kCrUnit = '\r';
constexpr std::uint32_t kLfUnit = '\n';

// Every line break (CR LF, a lone LF, a lone CR) becomes CR LF.
std::string ModelLfToCrLf(const Units& text) {
    const std::vector<std::uint32_t>& in = text.units;
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == kCrUnit || in[i] == kLfUnit) {
            if (in[i] == kCrUnit && i + 1 < in.size() && in[i + 1] == kLfUnit) {
                ++i;
            }
            out.push_back(kCrUnit);
            out.push_back(kLfUnit);
        } else {
            out.push_back(in[i]);
        }
    }
    return Join(text, out);
}

// Every CR directly followed by LF is dropped.
std::string ModelCrLfToLf(const Units& text) {
    const std::vector<std::uint32_t>& in = text.units;
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (!(in[i] == kCrUnit && i + 1 < in.size() && in[i + 1] == kLfUnit)) {
            out.push_back(in[i]);
        }
    }
    return Join(text, out);
}

// Every line break (CR LF, a lone LF, a lone CR) becomes LF.
std::string ModelToLf(const Units& text) {
    const std::vector<std::uint32_t>& in = text.units;
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == kCrUnit && i + 1 < in.size() && in[i + 1] == kLfUnit) {
            continue;
        }
        out.push_back(in[i] == kCrUnit ? kLfUnit : in[i]);
    }
    return Join(text, out);
}

bool HasNul(const Units& text) {
    return std::find(text.units.begin(), text.units.end(), 0U) != text.units.end();
}

// CR LF pairs, lone LFs and lone CRs, counted one unit at a time, and the encoding's name.
convert::LineBreakCensus ModelCensus(const Units& text, const std::string& bytes) {
    const std::vector<std::uint32_t>& in = text.units;
    convert::LineBreakCensus census;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == kCrUnit && i + 1 < in.size() && in[i + 1] == kLfUnit) {
            ++census.crlf;
            ++i;
        } else if (in[i] == kCrUnit) {
            ++census.lone_cr;
        } else if (in[i] == kLfUnit) {
            ++census.lone_lf;
        }
    }
    census.looks_binary = HasNul(text);
    // The last whole unit after the mark is neither CR nor LF; a trailing part of a unit is none.
    const std::size_t mark_units = text.width > 1 ? 1 : (bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0);
    census.missing_final_line_break =
        in.size() > mark_units && in.back() != kCrUnit && in.back() != kLfUnit;
    using convert::TextEncoding;
    switch (text.width) {
    case 2:
        census.encoding = text.big_endian ? TextEncoding::kUtf16Be : TextEncoding::kUtf16Le;
        break;
    case 4:
        census.encoding = text.big_endian ? TextEncoding::kUtf32Be : TextEncoding::kUtf32Le;
        break;
    default:
        census.encoding =
            bytes.starts_with("\xEF\xBB\xBF") ? TextEncoding::kUtf8WithMark : TextEncoding::kBytes;
    }
    return census;
}

// converted, with the line break `line_break` (LF or CR LF, in units) added where the text has
// units after its mark, ends in no CR, LF or part of a unit, and holds no NUL.
std::string WithFinalLineBreak(const Units& text, const std::string& bytes, std::string converted,
                               const std::vector<std::uint32_t>& line_break) {
    const std::size_t mark_units = text.width > 1 ? 1 : (bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0);
    if (text.units.size() <= mark_units || !text.tail.empty() || HasNul(text) ||
        text.units.back() == kCrUnit || text.units.back() == kLfUnit) {
        return converted;
    }
    return converted + Join(Units{text.width, text.big_endian, {}, {}}, line_break);
}

struct Workspace {
    std::string folder;
    std::string input;
    std::string output;
    std::string in_place;

    Workspace() {
        char pattern[] = "/tmp/tarvel-fuzz-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        folder = pattern;
        input = folder + "/in.txt";
        output = folder + "/out.txt";
        in_place = folder + "/in-place.txt";
    }
    ~Workspace() {
        unlink(input.c_str());
        unlink(output.c_str());
        unlink(in_place.c_str());
        rmdir(folder.c_str());
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;
};

Workspace& TheWorkspace() {
    static Workspace workspace;
    return workspace;
}

void Write(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        __builtin_trap();
    }
}

std::string Read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        __builtin_trap();
    }
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The stream conversion of bytes, given to it in pieces of piece bytes.
std::string Streamed(convert::StreamDirection direction, const convert::Kernels& kernels,
                     const std::string& bytes, std::size_t piece, bool& saw_nul) {
    convert::LineBreakStream stream(direction, kernels);
    std::string out;
    std::vector<std::uint8_t> room(convert::LineBreakStream::RoomFor(piece));
    for (std::size_t at = 0;; at += piece) {
        const std::size_t n = at < bytes.size() ? std::min(piece, bytes.size() - at) : 0;
        const auto* in = reinterpret_cast<const std::uint8_t*>(bytes.data()) + at;
        const std::size_t k = stream.Convert(n > 0 ? in : nullptr, n, n == 0, room.data());
        out.append(reinterpret_cast<const char*>(room.data()), k);
        if (n == 0) {
            saw_nul = stream.SawNul();
            return out;
        }
    }
}

// Converts bytes in place through a file of their own; answers its bytes afterwards, and whether
// the conversion said it left the file untouched.
template <typename Convert>
std::string InPlace(const std::string& path, const std::string& bytes, Convert run,
                    bool& unchanged) {
    Write(path, bytes);
    auto result = run(path);
    if (!result || result.value().completion != convert::Completion::kConverted) {
        __builtin_trap();
    }
    unchanged = result.value().unchanged;
    return Read(path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    const std::uint8_t buffer_byte = input.Byte();
    const std::uint8_t padding_byte = input.Byte();
    const std::string rest = input.Rest();
    const Mark mark = MarkOf(rest);
    // For half the values of the second byte, 12000 to 17080 plain bytes (or as many bytes of
    // units, after the mark) in front, so that the rest of a short input reaches the first chunk
    // boundary of LF to CR LF (16000 bytes).
    const bool padded = padding_byte >= 128;
    const std::size_t padding = padded ? std::size_t{12000} + (padding_byte - 128u) * 40u : 0;
    std::string bytes;
    if (mark.width == 1) {
        bytes = std::string(padding, 'x') + rest;
    } else {
        Units letters{
            mark.width, mark.big_endian, std::vector<std::uint32_t>(padding / mark.width, 'x'), {}};
        bytes = rest.substr(0, mark.width) + Join(letters, letters.units) + rest.substr(mark.width);
    }
    // Buffers of 8 to 4096 bytes; 8 to 135 only for files of at most 1 KiB, as every buffer's
    // worth of output is one hand-over to the writer thread.
    std::size_t buffer_size = std::size_t{136} + std::size_t{buffer_byte} * 3960 / 255;
    if (bytes.size() <= 1024 && buffer_byte < 128) {
        buffer_size = files::FileAccess::kSmallestBufferSize + buffer_byte;
    }

    Workspace& workspace = TheWorkspace();
    Write(workspace.input, bytes);
    const Units text = Split(bytes, mark);
    const std::string expand_expected = ModelLfToCrLf(text);
    const std::string compact_expected = ModelCrLfToLf(text);
    const std::string to_lf_expected = ModelToLf(text);
    const bool has_nul = HasNul(text);

    static files::PosixSystemCalls calls;
    static fuzz::NullDesktop desktop;
    static const std::vector<convert::Kernels> kernels = convert::AvailableKernels();
    for (const convert::Kernels& kernel : kernels) {
        files::FileAccess files(calls, buffer_size);
        convert::ConvertServices services{files, desktop, kernel};

        auto expanded = convert::ConvertLfToCrLf(workspace.input, workspace.output, services);
        if (!expanded || expanded.value().completion != convert::Completion::kConverted ||
            expanded.value().looks_binary != has_nul || Read(workspace.output) != expand_expected) {
            __builtin_trap();
        }

        auto compacted = convert::ConvertCrLfToLf(workspace.input, workspace.output, services);
        if (!compacted || compacted.value().completion != convert::Completion::kConverted ||
            compacted.value().looks_binary != has_nul ||
            Read(workspace.output) != compact_expected) {
            __builtin_trap();
        }

        // fix: every line break to LF, and to CR LF by the rules of LF to CR LF, in its own
        // blocks.
        for (const convert::LineBreak target :
             {convert::LineBreak::kUnix, convert::LineBreak::kDos}) {
            auto fixed =
                convert::ConvertToLineBreak(target, workspace.input, workspace.output, services);
            if (!fixed || fixed.value().completion != convert::Completion::kConverted ||
                fixed.value().looks_binary != has_nul ||
                Read(workspace.output) !=
                    (target == convert::LineBreak::kUnix ? to_lf_expected : expand_expected)) {
                __builtin_trap();
            }
        }

        // Pieces of 1 to 4081 bytes: a CR may end any of them. The byte stream takes text
        // without a mark; marked text goes through the stream's units, which the pipe tests
        // check against the file conversion.
        const std::size_t piece = std::size_t{1} + std::size_t{buffer_byte} * 16;
        bool saw_nul = false;
        if (mark.width == 1 && (Streamed(convert::StreamDirection::kLfToCrLf, kernel, bytes, piece,
                                         saw_nul) != expand_expected ||
                                saw_nul != has_nul ||
                                Streamed(convert::StreamDirection::kCrLfToLf, kernel, bytes, piece,
                                         saw_nul) != compact_expected ||
                                saw_nul != has_nul)) {
            __builtin_trap();
        }
    }
    // In place once, with the best kernels: the kernels are checked above, the frame here. A
    // binary-looking file is converted as asked (--force), and without that left as it was.
    {
        files::FileAccess files(calls, buffer_size);
        convert::ConvertServices services{files, desktop};
        services.convert_binary_in_place = true;
        services.sync = false;
        bool unchanged = false;
        if (InPlace(
                workspace.in_place, bytes,
                [&](const std::string& path) {
                    return convert::ConvertLfToCrLfInPlace(path, services);
                },
                unchanged) != expand_expected ||
            unchanged != (expand_expected == bytes)) {
            __builtin_trap();
        }
        if (InPlace(
                workspace.in_place, bytes,
                [&](const std::string& path) {
                    return convert::ConvertCrLfToLfInPlace(path, services);
                },
                unchanged) != compact_expected ||
            unchanged != (compact_expected == bytes)) {
            __builtin_trap();
        }
        if (InPlace(
                workspace.in_place, bytes,
                [&](const std::string& path) {
                    return convert::ConvertToLineBreakInPlace(convert::LineBreak::kUnix, path,
                                                              services);
                },
                unchanged) != to_lf_expected ||
            unchanged != (to_lf_expected == bytes)) {
            __builtin_trap();
        }
        // A missing last line break, added in place in the style of each conversion.
        services.add_final_line_break = true;
        const std::vector<std::uint32_t> lf = {kLfUnit};
        const std::vector<std::uint32_t> crlf = {kCrUnit, kLfUnit};
        if (InPlace(
                workspace.in_place, bytes,
                [&](const std::string& path) {
                    return convert::ConvertToLineBreakInPlace(convert::LineBreak::kUnix, path,
                                                              services);
                },
                unchanged) != WithFinalLineBreak(text, bytes, to_lf_expected, lf) ||
            InPlace(
                workspace.in_place, bytes,
                [&](const std::string& path) {
                    return convert::ConvertLfToCrLfInPlace(path, services);
                },
                unchanged) != WithFinalLineBreak(text, bytes, expand_expected, crlf) ||
            InPlace(
                workspace.in_place, bytes,
                [&](const std::string& path) {
                    return convert::ConvertCrLfToLfInPlace(path, services);
                },
                unchanged) != WithFinalLineBreak(text, bytes, compact_expected, lf)) {
            __builtin_trap();
        }
        services.add_final_line_break = false;
        if (has_nul) {
            services.convert_binary_in_place = false;
            Write(workspace.in_place, bytes);
            auto left = convert::ConvertCrLfToLfInPlace(workspace.in_place, services);
            if (!left || !left.value().left_as_binary || Read(workspace.in_place) != bytes) {
                __builtin_trap();
            }
        }
    }
    files::FileAccess census_files(calls, buffer_size);
    auto census = convert::TakeLineBreakCensus(census_files, workspace.input);
    if (!census || !(census.value() == ModelCensus(text, bytes))) {
        __builtin_trap();
    }
    // The converters never write their input.
    if (Read(workspace.input) != bytes) {
        __builtin_trap();
    }
    return 0;
}
