// Bytes of input per second for every kernel of AvailableKernels() on typical text and on the
// inputs that change the most bytes, in the span sizes the converters use; and of its unit kernels
// on the same texts in UTF-16LE and UTF-32LE. To LF (fix's) on LF, CR LF, CR and mixed text.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "convert/kernels/line_break_kernels.h"
#include "convert/text_encoding.h"

namespace tarvel::convert {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The span sizes of the callers: expand reads about 176,000 bytes at a time, compact 242 bytes or
// about 250 KB.
constexpr std::size_t kExpandSpan = 176'000;
constexpr std::size_t kCompactSpan = 250'000;
constexpr std::size_t kShortSpan = 242;
// fix's blocks: about 1 MiB.
constexpr std::size_t kToLfSpan = 1'048'575;

// Lines of shortest to longest random printable characters, each ending with line_end: 20 to 120
// as in text, 0 to 8 for line breaks as dense as text has them.
Bytes TextLines(std::size_t size, std::string_view line_end, int shortest = 20, int longest = 120) {
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> length(shortest, longest);
    std::uniform_int_distribution<int> printable(0x20, 0x7E);
    Bytes bytes;
    while (bytes.size() < size) {
        const int n = length(random);
        for (int i = 0; i < n; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(printable(random)));
        }
        bytes.insert(bytes.end(), line_end.begin(), line_end.end());
    }
    bytes.resize(size);
    return bytes;
}

Bytes Repeated(std::size_t size, std::string_view piece) {
    Bytes bytes;
    while (bytes.size() < size) {
        bytes.insert(bytes.end(), piece.begin(), piece.end());
    }
    bytes.resize(size);
    return bytes;
}

void Expand(benchmark::State& state, ExpandFn expand, const Bytes& input) {
    Bytes out(2 * input.size());
    for (auto _ : state) {
        std::size_t written = expand(input.data(), input.size(), 0, kNoNextByte, out.data());
        benchmark::DoNotOptimize(written);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(input.size()));
}

// Calls compact on consecutive spans of span bytes, the last one shorter.
void Compact(benchmark::State& state, CompactFn compact, const Bytes& input, std::size_t span) {
    Bytes out(input.size());
    for (auto _ : state) {
        std::size_t k = 0;
        for (std::size_t at = 0; at < input.size(); at += span) {
            const std::size_t n = std::min(span, input.size() - at);
            k += compact(input.data() + at, n, out.data() + k);
        }
        benchmark::DoNotOptimize(k);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(input.size()));
}

// The same characters as code units of width bytes, little endian: each byte followed by zeros.
Bytes AsUnits(const Bytes& bytes, std::size_t width) {
    Bytes units(bytes.size() * width, 0);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        units[i * width] = bytes[i];
    }
    return units;
}

void ExpandUnits(benchmark::State& state, ExpandUnitsFn expand, TextEncoding encoding,
                 const Bytes& input) {
    const std::size_t width = UnitWidth(encoding);
    const LineBreakUnits breaks = BreakUnitsOf(encoding);
    Bytes out(2 * input.size());
    for (auto _ : state) {
        std::size_t written =
            expand(input.data(), input.size() / width, breaks, false, false, out.data());
        benchmark::DoNotOptimize(written);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(input.size()));
}

// Calls compact on consecutive spans of span bytes, the last one shorter.
void CompactUnits(benchmark::State& state, CompactUnitsFn compact, TextEncoding encoding,
                  const Bytes& input, std::size_t span) {
    const std::size_t width = UnitWidth(encoding);
    const LineBreakUnits breaks = BreakUnitsOf(encoding);
    Bytes out(input.size());
    for (auto _ : state) {
        std::size_t k = 0;
        for (std::size_t at = 0; at < input.size(); at += span) {
            const std::size_t n = std::min(span, input.size() - at);
            k += width * compact(input.data() + at, n / width, breaks, out.data() + k);
        }
        benchmark::DoNotOptimize(k);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(input.size()));
}

// Converts the input to LF, span bytes at a time, each span knowing the byte before it.
void ToLf(benchmark::State& state, ToLfFn to_lf, const Bytes& input, std::size_t span) {
    Bytes out(input.size());
    for (auto _ : state) {
        std::size_t k = 0;
        for (std::size_t at = 0; at < input.size(); at += span) {
            const std::size_t n = std::min(span, input.size() - at);
            k += to_lf(input.data() + at, n, at == 0 ? 0 : input[at - 1], out.data() + k);
        }
        benchmark::DoNotOptimize(k);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(input.size()));
}

void ToLfUnits(benchmark::State& state, ToLfUnitsFn to_lf, TextEncoding encoding,
               const Bytes& input) {
    const std::size_t width = UnitWidth(encoding);
    const LineBreakUnits breaks = BreakUnitsOf(encoding);
    Bytes out(input.size());
    for (auto _ : state) {
        std::size_t written = to_lf(input.data(), input.size() / width, breaks, false, out.data());
        benchmark::DoNotOptimize(written);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(input.size()));
}

// Lines ending in CR LF, LF or CR by turns, as a file mended from several editors.
Bytes MixedLines(std::size_t size) {
    const Bytes crlf = TextLines(size, "\r\n");
    Bytes mixed;
    std::size_t line = 0;
    for (std::size_t i = 0; i < crlf.size(); ++i) {
        if (crlf[i] == '\r' && i + 1 < crlf.size() && crlf[i + 1] == '\n') {
            switch (line++ % 3) {
            case 0:
                mixed.insert(mixed.end(), {'\r', '\n'});
                break;
            case 1:
                mixed.push_back('\n');
                break;
            default:
                mixed.push_back('\r');
                break;
            }
            ++i;
        } else {
            mixed.push_back(crlf[i]);
        }
    }
    return mixed;
}

struct Input {
    std::string name;
    Bytes bytes;
};

void RegisterAll() {
    static const std::vector<Input> expand_inputs = {
        {"lf_text", TextLines(kExpandSpan, "\n")},
        {"crlf_text", TextLines(kExpandSpan, "\r\n")},
        {"short_lf_lines", TextLines(kExpandSpan, "\n", 0, 8)},
        {"all_lf", Repeated(kExpandSpan, "\n")},
        {"all_cr", Repeated(kExpandSpan, "\r")},
    };
    static const std::vector<Input> compact_inputs = {
        {"crlf_text", TextLines(kCompactSpan, "\r\n")},
        {"lf_text", TextLines(kCompactSpan, "\n")},
        {"short_crlf_lines", TextLines(kCompactSpan, "\r\n", 0, 8)},
        {"all_crlf", Repeated(kCompactSpan, "\r\n")},
    };
    static const std::vector<Input> to_lf_inputs = {
        {"lf_text", TextLines(4 * kToLfSpan, "\n")},
        {"crlf_text", TextLines(4 * kToLfSpan, "\r\n")},
        {"cr_text", TextLines(4 * kToLfSpan, "\r")},
        {"mixed_text", MixedLines(4 * kToLfSpan)},
        {"short_crlf_lines", TextLines(4 * kToLfSpan, "\r\n", 0, 8)},
    };
    static const std::vector<Kernels> kernels = AvailableKernels();
    for (const Kernels& k : kernels) {
        const std::string name(k.name);
        for (const Input& input : expand_inputs) {
            benchmark::RegisterBenchmark(("expand/" + name + "/" + input.name).c_str(), Expand,
                                         k.expand, input.bytes);
        }
        for (const std::size_t span : {kCompactSpan, kShortSpan}) {
            for (const Input& input : compact_inputs) {
                const std::string label =
                    "compact/" + name + "/" + input.name + "/" + std::to_string(span);
                benchmark::RegisterBenchmark(label.c_str(), Compact, k.compact, input.bytes, span);
            }
        }
        for (const Input& input : to_lf_inputs) {
            benchmark::RegisterBenchmark(("to_lf/" + name + "/" + input.name).c_str(), ToLf,
                                         k.to_lf, input.bytes, kToLfSpan);
        }
        for (const TextEncoding encoding : {TextEncoding::kUtf16Le, TextEncoding::kUtf32Le}) {
            const std::size_t width = UnitWidth(encoding);
            const UnitKernels units = k.ForUnitsOf(width);
            const std::string prefix = name + "/" + std::string(EncodingName(encoding)) + "/";
            // The spans of the converters stay as many bytes long, so they hold fewer units.
            for (const Input& input : expand_inputs) {
                Bytes bytes = AsUnits(input.bytes, width);
                bytes.resize(kExpandSpan);
                benchmark::RegisterBenchmark(("expand/" + prefix + input.name).c_str(), ExpandUnits,
                                             units.expand, encoding, bytes);
            }
            for (const Input& input : to_lf_inputs) {
                Bytes bytes = AsUnits(input.bytes, width);
                bytes.resize(kToLfSpan / width * width);
                benchmark::RegisterBenchmark(("to_lf/" + prefix + input.name).c_str(), ToLfUnits,
                                             units.to_lf, encoding, bytes);
            }
            for (const Input& input : compact_inputs) {
                Bytes bytes = AsUnits(input.bytes, width);
                bytes.resize(kCompactSpan);
                const std::string label =
                    "compact/" + prefix + input.name + "/" + std::to_string(kCompactSpan);
                benchmark::RegisterBenchmark(label.c_str(), CompactUnits, units.compact, encoding,
                                             bytes, kCompactSpan);
            }
        }
    }
}

} // namespace
} // namespace tarvel::convert

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    tarvel::convert::RegisterAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
