#include "convert/line_break_stream.h"

#include "convert/text_encoding.h"
#include "files/retry.h"
#include "files/system_calls.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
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

namespace {

// A text of code units through the stream: the bytes held back from one read (a part of a unit,
// and a CR unit that ends what came, which waits for the unit after it) stay at the front of the
// buffer and are converted with the next read, so a CR LF pair is always seen whole and no
// decision depends on where a read ends. A part of a unit at the very end is copied as it is.
files::Result<StreamOutcome> ConvertUnitStream(StreamDirection direction, files::SystemCalls& calls,
                                               int in_fd, const char* in_name, int out_fd,
                                               const char* out_name, TextEncoding encoding,
                                               const Kernels& kernels,
                                               std::vector<std::uint8_t>& in, std::size_t have,
                                               bool ended) {
    const std::size_t width = UnitWidth(encoding);
    const LineBreakUnits breaks = BreakUnitsOf(encoding);
    const UnitKernels unit_kernels = kernels.ForUnitsOf(width);
    NulWatch nuls(width);
    std::vector<std::uint8_t> out(2 * in.size() + width);
    for (;;) {
        std::size_t units = have / width;
        if (!ended && units > 0 && ReadUnit(in.data() + (units - 1) * width, width) == breaks.cr) {
            --units;
        }
        const std::size_t whole = units * width;
        nuls.Look(in.data(), whole);
        // What is converted never ends in a CR unit but at the end of the text, so no unit
        // before or after it needs looking at.
        std::size_t k = 0;
        switch (direction) {
        case StreamDirection::kLfToCrLf:
            k = width * unit_kernels.expand(in.data(), units, breaks, false, false, out.data());
            break;
        case StreamDirection::kCrLfToLf:
            k = width * unit_kernels.compact(in.data(), units, breaks, out.data());
            break;
        }
        if (ended) {
            std::memcpy(out.data() + k, in.data() + whole, have - whole);
            k += have - whole;
        }
        if (files::Status wrote = WriteAll(calls, out_fd, out_name, out.data(), k); !wrote) {
            return wrote.error();
        }
        if (ended) {
            return StreamOutcome{nuls.seen()};
        }
        std::memmove(in.data(), in.data() + whole, have - whole);
        have -= whole;
        const ssize_t got = files::RetryInterrupted(
            [&] { return calls.Read(in_fd, in.data() + have, in.size() - have); });
        if (got < 0) {
            return files::SystemError("read", in_name, errno);
        }
        have += static_cast<std::size_t>(got);
        ended = got == 0;
    }
}

} // namespace

files::Result<StreamOutcome> ConvertStream(StreamDirection direction, files::SystemCalls& calls,
                                           int in_fd, const char* in_name, int out_fd,
                                           const char* out_name, Kernels kernels,
                                           std::size_t block_size,
                                           std::optional<TextEncoding> given_encoding) {
    // A pipe of the default 64 KiB makes each side wait on the other every few microseconds;
    // a larger one (1 MiB is what any user may ask for) lets both work in large steps. A
    // speed-up only: a file, a terminal or a refusal leaves things as they are.
    (void)calls.SetPipeSize(in_fd, kPipeSize);
    (void)calls.SetPipeSize(out_fd, kPipeSize);
    // Room for a mark and the longest unit held back, whatever the block size asked for.
    std::vector<std::uint8_t> in(std::max(block_size, 2 * kLongestMark));
    // The first bytes tell whether the text is bytes or code units, as for a file.
    std::size_t have = 0;
    bool ended = false;
    while (have < kLongestMark && !ended) {
        const ssize_t got = files::RetryInterrupted(
            [&] { return calls.Read(in_fd, in.data() + have, in.size() - have); });
        if (got < 0) {
            return files::SystemError("read", in_name, errno);
        }
        have += static_cast<std::size_t>(got);
        ended = got == 0;
    }
    const TextEncoding encoding = EncodingOfFile({in.data(), have}, given_encoding).encoding;
    if (UnitWidth(encoding) > 1) {
        return ConvertUnitStream(direction, calls, in_fd, in_name, out_fd, out_name, encoding,
                                 kernels, in, have, ended);
    }
    LineBreakStream stream(direction, kernels);
    std::vector<std::uint8_t> out(LineBreakStream::RoomFor(in.size()));
    for (std::size_t n = have;;) {
        const std::size_t k = stream.Convert(in.data(), n, ended, out.data());
        if (files::Status wrote = WriteAll(calls, out_fd, out_name, out.data(), k); !wrote) {
            return wrote.error();
        }
        if (ended) {
            return StreamOutcome{stream.SawNul()};
        }
        const ssize_t got =
            files::RetryInterrupted([&] { return calls.Read(in_fd, in.data(), in.size()); });
        if (got < 0) {
            return files::SystemError("read", in_name, errno);
        }
        n = static_cast<std::size_t>(got);
        ended = n == 0;
    }
}

} // namespace tarvel::convert
