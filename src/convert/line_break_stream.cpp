#include "convert/line_break_stream.h"

#include "convert/text_encoding.h"
#include "files/page_matched_buffer.h"
#include "files/retry.h"
#include "files/stream_writer.h"
#include "files/system_calls.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <utility>

namespace tarvel::convert {
namespace {

constexpr int kPipeSize = 1 << 20;
// Output buffers in the writer's ring: the conversion runs up to this many blocks ahead of the
// writing, and no further.
constexpr std::size_t kWriteBuffers = 4;
// The widest code unit, of UTF-32: a part of one may end the text.
constexpr std::size_t kWidestUnit = 4;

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

// A failed read (errno tells why) ends the stream once what was converted before it is written,
// as a filter that reads and writes in turn would have written it.
files::Error ReadFailed(files::StreamWriter& writer, const char* in_name) {
    files::Error failed = files::SystemError("read", in_name, errno);
    (void)writer.Finish(); // the read's failure is the one to tell
    return failed;
}

// A text of code units through the stream: the bytes held back from one read (a part of a unit,
// and a CR unit that ends what came, which waits for the unit after it) stay at the front of the
// buffer and are converted with the next read, so a CR LF pair is always seen whole and no
// decision depends on where a read ends. A part of a unit at the very end is copied as it is.
files::Result<StreamOutcome> ConvertUnitStream(StreamDirection direction, files::SystemCalls& calls,
                                               int in_fd, const char* in_name,
                                               TextEncoding encoding, const Kernels& kernels,
                                               std::span<std::uint8_t> in, std::size_t have,
                                               bool ended, files::StreamWriter& writer) {
    const std::size_t width = UnitWidth(encoding);
    const LineBreakUnits breaks = BreakUnitsOf(encoding);
    const UnitKernels unit_kernels = kernels.ForUnitsOf(width);
    NulWatch nuls(width);
    for (;;) {
        files::Result<std::uint8_t*> out = writer.Take();
        if (!out) {
            return out.error();
        }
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
            k = width * unit_kernels.expand(in.data(), units, breaks, false, false, out.value());
            break;
        case StreamDirection::kCrLfToLf:
            k = width * unit_kernels.compact(in.data(), units, breaks, out.value());
            break;
        }
        if (ended) {
            std::memcpy(out.value() + k, in.data() + whole, have - whole);
            k += have - whole;
        }
        writer.Submit(k);
        if (ended) {
            if (files::Status written = writer.Finish(); !written) {
                return written.error();
            }
            return StreamOutcome{nuls.seen()};
        }
        std::memmove(in.data(), in.data() + whole, have - whole);
        have -= whole;
        const ssize_t got = files::RetryInterrupted(
            [&] { return calls.Read(in_fd, in.data() + have, in.size() - have); });
        if (got < 0) {
            return ReadFailed(writer, in_name);
        }
        have += static_cast<std::size_t>(got);
        ended = got == 0;
    }
}

} // namespace

files::Result<StreamOutcome>
ConvertStream(StreamDirection direction, files::SystemCalls& calls, int in_fd, const char* in_name,
              int out_fd, const char* out_name, Kernels kernels, std::size_t block_size,
              std::optional<TextEncoding> given_encoding, files::WhileWaiting while_waiting) {
    // A pipe of the default 64 KiB makes each side wait on the other every few microseconds;
    // a larger one (1 MiB is what any user may ask for) lets both work in large steps. A
    // speed-up only: a file, a terminal or a refusal leaves things as they are.
    (void)calls.SetPipeSize(in_fd, kPipeSize);
    (void)calls.SetPipeSize(out_fd, kPipeSize);
    // Room for a mark and the longest unit held back, whatever the block size asked for. The
    // bytes read lie at the start of a page, so that a file is copied in page for page.
    const std::size_t capacity = std::max(block_size, 2 * kLongestMark);
    const files::PageMatchedBuffer in_buffer(capacity);
    const std::span<std::uint8_t> in(in_buffer.At(0), capacity);
    // The writing runs on a thread of its own, the reading and converting here: a stream read
    // in a thread of its own could not be called back from a read that waits for a quiet
    // writer when the output fails, and the output's failure is told at once.
    files::StreamWriter writer(
        calls, out_fd, out_name,
        std::max(LineBreakStream::RoomFor(capacity), 2 * capacity + kWidestUnit), kWriteBuffers,
        std::move(while_waiting));
    // The first bytes tell whether the text is bytes or code units, as for a file.
    std::size_t have = 0;
    bool ended = false;
    while (have < kLongestMark && !ended) {
        const ssize_t got = files::RetryInterrupted(
            [&] { return calls.Read(in_fd, in.data() + have, in.size() - have); });
        if (got < 0) {
            return ReadFailed(writer, in_name);
        }
        have += static_cast<std::size_t>(got);
        ended = got == 0;
    }
    const TextEncoding encoding = EncodingOfFile({in.data(), have}, given_encoding).encoding;
    if (UnitWidth(encoding) > 1) {
        return ConvertUnitStream(direction, calls, in_fd, in_name, encoding, kernels, in, have,
                                 ended, writer);
    }
    LineBreakStream stream(direction, kernels);
    for (std::size_t n = have;;) {
        files::Result<std::uint8_t*> out = writer.Take();
        if (!out) {
            return out.error();
        }
        writer.Submit(stream.Convert(in.data(), n, ended, out.value()));
        if (ended) {
            if (files::Status written = writer.Finish(); !written) {
                return written.error();
            }
            return StreamOutcome{stream.SawNul()};
        }
        const ssize_t got =
            files::RetryInterrupted([&] { return calls.Read(in_fd, in.data(), in.size()); });
        if (got < 0) {
            return ReadFailed(writer, in_name);
        }
        n = static_cast<std::size_t>(got);
        ended = n == 0;
    }
}

} // namespace tarvel::convert
