#include "convert/line_break_stream.h"

#include "files/retry.h"
#include "files/system_calls.h"

#include <cerrno>
#include <vector>

namespace tarvel::convert {
namespace {

constexpr int kPipeSize = 1 << 20;

// Writes all n bytes, however few each write takes.
files::Status WriteAll(files::SystemCalls& calls, int fd, const char* name,
                       const std::uint8_t* bytes, std::size_t n) {
    while (n > 0) {
        const ssize_t wrote = files::RetryInterrupted([&] { return calls.Write(fd, bytes, n); });
        if (wrote < 0) {
            return files::SystemError("write", name, errno);
        }
        bytes += wrote;
        n -= static_cast<std::size_t>(wrote);
    }
    return {};
}

} // namespace

std::size_t LineBreakStream::ReleaseHeldCr(int next, std::uint8_t* out) {
    holding_cr_ = false;
    switch (direction_) {
    case StreamDirection::kLfToCrLf: {
        const std::size_t k = kernels_.expand(&kCr, 1, previous_, next, out);
        previous_ = kCr;
        return k;
    }
    case StreamDirection::kCrLfToLf:
        // The pair's LF comes with the next piece; a lone CR is copied.
        if (next == kLf) {
            return 0;
        }
        out[0] = kCr;
        return 1;
    }
    return 0;
}

std::size_t LineBreakStream::Convert(const std::uint8_t* in, std::size_t n, bool end,
                                     std::uint8_t* out) {
    std::size_t written = 0;
    if (holding_cr_ && (n > 0 || end)) {
        written += ReleaseHeldCr(n > 0 ? in[0] : kNoNextByte, out);
    }
    if (n == 0) {
        return written;
    }
    nuls_.Look(in, n);
    // A CR that ends the piece waits for the byte after it.
    const std::size_t m = !end && in[n - 1] == kCr ? n - 1 : n;
    holding_cr_ = m < n;
    if (m == 0) {
        return written;
    }
    switch (direction_) {
    case StreamDirection::kLfToCrLf: {
        // The byte after the piece matters only after a CR: then it is the held one, or none.
        const int next = m < n ? in[m] : kNoNextByte;
        written += kernels_.expand(in, m, previous_, next, out + written);
        break;
    }
    case StreamDirection::kCrLfToLf:
        written += kernels_.compact(in, m, out + written);
        break;
    }
    previous_ = in[m - 1];
    return written;
}

files::Result<StreamOutcome> ConvertStream(StreamDirection direction, files::SystemCalls& calls,
                                           int in_fd, const char* in_name, int out_fd,
                                           const char* out_name, Kernels kernels,
                                           std::size_t block_size) {
    LineBreakStream stream(direction, kernels);
    // A pipe of the default 64 KiB makes each side wait on the other every few microseconds;
    // a larger one (1 MiB is what any user may ask for) lets both work in large steps. A
    // speed-up only: a file, a terminal or a refusal leaves things as they are.
    (void)calls.SetPipeSize(in_fd, kPipeSize);
    (void)calls.SetPipeSize(out_fd, kPipeSize);
    std::vector<std::uint8_t> in(block_size);
    std::vector<std::uint8_t> out(LineBreakStream::RoomFor(block_size));
    for (;;) {
        const ssize_t got =
            files::RetryInterrupted([&] { return calls.Read(in_fd, in.data(), in.size()); });
        if (got < 0) {
            return files::SystemError("read", in_name, errno);
        }
        const auto n = static_cast<std::size_t>(got);
        const std::size_t k = stream.Convert(in.data(), n, n == 0, out.data());
        if (files::Status wrote = WriteAll(calls, out_fd, out_name, out.data(), k); !wrote) {
            return wrote.error();
        }
        if (n == 0) {
            return StreamOutcome{stream.SawNul()};
        }
    }
}

} // namespace tarvel::convert
