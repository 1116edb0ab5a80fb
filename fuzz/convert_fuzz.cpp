// Both converters, with every kernel this processor runs, on a real file holding the input's
// bytes after some padding, read and written through buffers whose size the first byte picks,
// so that buffer and chunk boundaries fall everywhere. The output must be the model's bytes, and
// the input must be called binary exactly when it holds a NUL byte. The line-break census of the
// same file, read through the same buffers, must give the model's counts. The same bytes
// converted in place must give the same results (and be left untouched when nothing changes),
// and so must the stream conversion fed in pieces of a size the first byte picks too.

#include "convert/line_break_census.h"
#include "convert/line_break_stream.h"
#include "convert/mod_tarvel.h"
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
#include <unistd.h>
#include <vector>

namespace {

using namespace tarvel;

// Every line break (CR LF, a lone LF, a lone CR) becomes CR LF.
std::string ModelLfToCrLf(const std::string& in) {
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '\r' || in[i] == '\n') {
            if (in[i] == '\r' && i + 1 < in.size() && in[i + 1] == '\n') {
                ++i;
            }
            out += "\r\n";
        } else {
            out += in[i];
        }
    }
    return out;
}

// Every CR directly followed by LF is dropped.
std::string ModelCrLfToLf(const std::string& in) {
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (!(in[i] == '\r' && i + 1 < in.size() && in[i + 1] == '\n')) {
            out += in[i];
        }
    }
    return out;
}

// CR LF pairs, lone LFs and lone CRs, counted one byte at a time.
convert::LineBreakCensus ModelCensus(const std::string& in) {
    convert::LineBreakCensus census;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '\r' && i + 1 < in.size() && in[i + 1] == '\n') {
            ++census.crlf;
            ++i;
        } else if (in[i] == '\r') {
            ++census.lone_cr;
        } else if (in[i] == '\n') {
            ++census.lone_lf;
        }
    }
    census.looks_binary = in.find('\0') != std::string::npos;
    return census;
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
    // For half the values of the second byte, 12000 to 17080 plain bytes in front, so that the
    // rest of a short input reaches the first chunk boundary of LF to CR LF (16000 bytes).
    const bool padded = padding_byte >= 128;
    std::string bytes(padded ? std::size_t{12000} + (padding_byte - 128u) * 40u : 0, 'x');
    bytes += input.Rest();
    // Buffers of 2 to 4096 bytes; 2 to 129 only for files of at most 1 KiB, as every buffer's
    // worth of output is one hand-over to the writer thread.
    std::size_t buffer_size = std::size_t{130} + std::size_t{buffer_byte} * 3966 / 255;
    if (bytes.size() <= 1024 && buffer_byte < 128) {
        buffer_size = std::size_t{2} + buffer_byte;
    }

    Workspace& workspace = TheWorkspace();
    Write(workspace.input, bytes);
    const std::string expand_expected = ModelLfToCrLf(bytes);
    const std::string compact_expected = ModelCrLfToLf(bytes);
    const bool has_nul = bytes.find('\0') != std::string::npos;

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

        // Pieces of 1 to 4081 bytes: a CR may end any of them.
        const std::size_t piece = std::size_t{1} + std::size_t{buffer_byte} * 16;
        bool saw_nul = false;
        if (Streamed(convert::StreamDirection::kLfToCrLf, kernel, bytes, piece, saw_nul) !=
                expand_expected ||
            saw_nul != has_nul ||
            Streamed(convert::StreamDirection::kCrLfToLf, kernel, bytes, piece, saw_nul) !=
                compact_expected ||
            saw_nul != has_nul) {
            __builtin_trap();
        }
    }
    // In place once, with the best kernels: the kernels are checked above, the frame here.
    {
        files::FileAccess files(calls, buffer_size);
        convert::ConvertServices services{files, desktop};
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
    }
    files::FileAccess census_files(calls, buffer_size);
    auto census = convert::TakeLineBreakCensus(census_files, workspace.input);
    if (!census || !(census.value() == ModelCensus(bytes))) {
        __builtin_trap();
    }
    // The converters never write their input.
    if (Read(workspace.input) != bytes) {
        __builtin_trap();
    }
    return 0;
}
