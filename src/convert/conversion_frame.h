#pragma once
// What the converters share: open the input and read its encoding from its first bytes, refuse
// an output that would replace the input itself (in place: refuse all but the input itself, and
// keep its mode, owner and group), write the output as a temporary with the input's permission
// bits, convert block by block with the hand-overs to the message loop where the chunk count puts
// them, and give the output its name once it is complete; when anything fails or the user quits,
// the temporary is thrown away and whatever stood at the output's name is untouched.

#include "convert/mod_tarvel.h"
#include "convert/text_encoding.h"
#include "files/input_file.h"
#include "files/output_file.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace tarvel::convert {

// Chunks are the unit the hand-overs are counted in, in bytes whatever the encoding. The output
// never depends on where chunks fall, so the bytes are converted in blocks of whole hand-over
// periods: fewer, larger steps, and every block ends where a hand-over is due.
struct ChunkRules {
    std::int64_t chunk_size;
    std::int64_t chunks_per_hand_over = 11;
    std::int64_t periods_per_block = 1;
    // The most output bytes one input byte can give, or output units one input unit.
    std::int64_t output_per_input = 1;

    [[nodiscard]] std::int64_t period() const { return chunk_size * chunks_per_hand_over; }
    [[nodiscard]] std::int64_t block_size() const { return period() * periods_per_block; }
};

// One direction's work on one block; it carries its own state from block to block.
class BlockConverter {
public:
    virtual ~BlockConverter() = default;
    // Before the first block: the encoding the input's first bytes show (or the one given for
    // unmarked text; see ConvertServices::given_encoding). In a text of 16-bit or 32-bit units
    // every block holds whole units, but for the last, which may end in a part of one; the
    // look-ahead past a block stops at the end of the file.
    // given: the encoding is the one given for unmarked text, so the file has no mark.
    virtual void Start(TextEncoding encoding, bool given) = 0;
    // Converts the n input bytes at 0-based position pos of an input of `length` bytes and
    // writes the result to out.
    virtual files::Status Convert(files::InputFile& in, std::int64_t pos, std::size_t n,
                                  std::int64_t length, files::OutputFile& out) = 0;
    // Whether a NUL (a byte, or a U+0000 unit) was among the input converted so far.
    [[nodiscard]] virtual bool SawNul() const = 0;
    // After the last block: the line break to add when the text does not end in one, in the
    // style this conversion writes (see FinalLineBreak::Missing).
    [[nodiscard]] virtual std::span<const std::uint8_t> MissingFinalLineBreak() const = 0;
    // After the last block, in place: whether the output of `length` input bytes, `written`
    // bytes, differs from the input. Each line break rewritten here changes the length by a byte
    // (or a unit), so an output as long as its input is the input.
    [[nodiscard]] virtual bool Changed(std::int64_t length, std::int64_t written) const {
        return written != length;
    }
};

// kInPlace: output_path is not used; the input itself is replaced (see ConvertLfToCrLfInPlace).
files::Result<Outcome> ConvertFile(const std::string& input_path, const std::string& output_path,
                                   ConvertServices& services, const ChunkRules& rules,
                                   BlockConverter& converter, Destination destination);

} // namespace tarvel::convert
