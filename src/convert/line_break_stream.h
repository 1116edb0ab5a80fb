#pragma once
// The two conversions over a stream, a pipe or a terminal, that can be read only front to back:
// the same byte kernels and the same bytes as a file gives, whatever sizes the reads return. A CR
// that ends a piece is held back until the next byte shows whether it starts a CR LF pair, so no
// decision depends on where a piece ends. Memory is fixed buffers, whatever the stream's
// length. There are no chunks and no hand-overs here: nobody waits on a message loop.

#include "convert/kernels/line_break_kernels.h"
#include "convert/nul_watch.h"
#include "convert/text_encoding.h"
#include "files/result.h"
#include "files/while_waiting.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tarvel::files {
class SystemCalls;
}

namespace tarvel::convert {

enum class StreamDirection { kLfToCrLf, kCrLfToLf };

// The byte work on the pieces of one stream, in order.
class LineBreakStream {
public:
    LineBreakStream(StreamDirection direction, Kernels kernels)
        : direction_(direction), kernels_(kernels) {}

    // The most bytes Convert may write for a piece of n bytes: every byte doubled, and the CR
    // held back from the piece before.
    [[nodiscard]] static std::size_t RoomFor(std::size_t n) { return 2 * n + 2; }

    // Converts the next n bytes of the stream into out (RoomFor(n) bytes, not overlapping in);
    // end: the stream ends after them (n may be 0). Answers the bytes written.
    std::size_t Convert(const std::uint8_t* in, std::size_t n, bool end, std::uint8_t* out);

    // Whether a NUL byte was among the bytes converted so far.
    [[nodiscard]] bool SawNul() const { return nuls_.seen(); }

private:
    // The CR held back, now that the byte after it is known (next, or kNoNextByte at the end).
    std::size_t ReleaseHeldCr(int next, std::uint8_t* out);

    StreamDirection direction_;
    Kernels kernels_;
    NulWatch nuls_;
    std::uint8_t previous_ = 0; // the byte before the next one converted (0 at the start)
    bool holding_cr_ = false;
};

struct StreamOutcome {
    bool looks_binary = false; // a NUL byte was among the bytes converted
};

// How much a stream is read at a time, unless asked otherwise.
inline constexpr std::size_t kStreamBlockSize = std::size_t{1} << 20;

// Reads in_fd to its end and writes the converted bytes to out_fd, block_size bytes read at a
// time; the writing runs on a thread of its own, a few blocks behind at most (memory stays
// fixed), and while_waiting runs while the conversion waits for it. A text that begins with the
// byte-order mark of UTF-16 or UTF-32 is converted in its code units, as a file would be, and so
// is one without a mark when given_encoding names its encoding. A failed read or write ends it
// with the system's reason (names: in_name, out_name); what was written until then stays
// written, as from any filter.
files::Result<StreamOutcome> ConvertStream(StreamDirection direction, files::SystemCalls& calls,
                                           int in_fd, const char* in_name, int out_fd,
                                           const char* out_name, Kernels kernels,
                                           std::size_t block_size = kStreamBlockSize,
                                           std::optional<TextEncoding> given_encoding = {},
                                           files::WhileWaiting while_waiting = {});

} // namespace tarvel::convert
