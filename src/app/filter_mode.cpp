#include "app/filter_mode.h"

#include "app/report_lines.h"
#include "convert/line_break_stream.h"

namespace tarvel::app {
namespace {

constexpr int kExitFailures = 1;
constexpr int kExitUsage = 2;

} // namespace

int RunFilter(const Command& command, files::SystemCalls& calls, FilterStreams streams) {
    // A person at a terminal who typed only the command most likely forgot the files.
    if (streams.in_is_terminal && command.files.empty()) {
        streams.err << UsageErrorText(
            "standard input is a terminal: pipe text in, give - to type it, or give files "
            "with -o DIR or -i");
        return kExitUsage;
    }
    const auto direction = command.kind == CommandKind::kDos2Unix
                               ? convert::StreamDirection::kCrLfToLf
                               : convert::StreamDirection::kLfToCrLf;
    const auto result =
        convert::ConvertStream(direction, calls, streams.in_fd, "standard input", streams.out_fd,
                               "standard output", convert::BestKernels());
    if (!result) {
        streams.err << "tarvel: " << ErrorText(result.error()) << '\n';
        return kExitFailures;
    }
    if (result.value().looks_binary) {
        streams.err << BinaryLine("-") << '\n';
    }
    return 0;
}

} // namespace tarvel::app
