#include "app/filter_mode.h"

#include "app/report_lines.h"
#include "convert/line_break_stream.h"
#include "files/file_identity.h"
#include "files/system_calls.h"

#include <cerrno>
#include <optional>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace tarvel::app {
namespace {

constexpr int kExitFailures = 1;
constexpr int kExitUsage = 2;

// The identity of the file open at fd when that is a file on a disk, not a pipe, a terminal or
// a device; nothing when that cannot be told.
std::optional<files::FileIdentity> DiskFileIdentity(files::SystemCalls& calls, int fd) {
#ifdef _WIN32
    files::FileInformation information;
    if (calls.Kind(fd) != files::HandleKind::kDisk || calls.GetInformation(fd, &information) != 0) {
        return std::nullopt;
    }
    return files::FileIdentity{information.volume, information.index};
#else
    struct stat status {};
    if (calls.Fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return files::FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                               static_cast<std::uint64_t>(status.st_ino)};
#endif
}

// Whether standard output is the very file standard input reads, however the shell reached it
// (`< f >> f`, `< f 1<> f`, a link, a second hard link): the filter would read back what it
// wrote, or write over what it has still to read. An empty file is refused too: `< f > f` has
// emptied it already, and that loss is worth a word.
bool OutputIsInput(files::SystemCalls& calls, int in_fd, int out_fd) {
    const std::optional<files::FileIdentity> in = DiskFileIdentity(calls, in_fd);
    return in && in == DiskFileIdentity(calls, out_fd);
}

} // namespace

int RunFilter(const Command& command, files::SystemCalls& calls, FilterStreams streams) {
    // A person at a terminal who typed only the command most likely forgot the files.
    if (streams.in_is_terminal && command.files.empty()) {
        streams.err << UsageErrorText(
            "standard input is a terminal: pipe text in, give - to type it, or give files "
            "with -o DIR or -i");
        return kExitUsage;
    }
    if (OutputIsInput(calls, streams.in_fd, streams.out_fd)) {
        streams.err << "tarvel: standard output: input file is output file\n";
        return kExitFailures;
    }
    const auto direction = command.kind == CommandKind::kDos2Unix
                               ? convert::StreamDirection::kCrLfToLf
                               : convert::StreamDirection::kLfToCrLf;
    const auto result = convert::ConvertStream(
        direction, calls, streams.in_fd, "standard input", streams.out_fd, "standard output",
        convert::BestKernels(), convert::kStreamBlockSize, command.given_encoding);
    if (!result) {
        if (streams.quiet_when_reader_gone && result.error().errno_value == EPIPE &&
            result.error().operation == "write") {
            return kExitReaderGone;
        }
        streams.err << "tarvel: " << ErrorText(result.error()) << '\n';
        return kExitFailures;
    }
    if (result.value().looks_binary) {
        streams.err << BinaryLine("-") << '\n';
    }
    return 0;
}

} // namespace tarvel::app
