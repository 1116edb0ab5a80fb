/*
 * Turns every line break of a file, lone LF or lone CR, into CR LF, leaving existing CR LF pairs
 * as they are. ConvertFile drives a converter that takes the width and break units from the
 * encoding in Start, then handles each block as bytes or as 2- or 4-byte units. Every block is
 * read with a look-ahead, expanded by a kernel straight into reserved output, and then shown to
 * the NUL and final line break watchers. Whether the previous block ended in CR is carried in the
 * object, so blocks must come in file order, after Start.
 */
#include "convert/lf_to_crlf_blocks.h"

#include "convert/conversion_frame.h"
#include "convert/final_line_break.h"
#include "convert/mod_tarvel.h"
#include "convert/nul_watch.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>

namespace tarvel::convert {
namespace {

// A block of nothing but LFs doubles, 16000 bytes to 32000. 16000 is also a multiple of 2 and 4,
// so a full chunk never splits a unit.
constexpr ChunkRules kLfToCrLfRules{.chunk_size = 16000, .output_per_input = 2};

// A lone CR is decided by the byte (or unit) after it, also across blocks: the look-ahead reads
// one byte or unit past the block, so the result never depends on where a block ends.
class LfToCrLfBlocks final : public BlockConverter {
public:
    explicit LfToCrLfBlocks(const Kernels& kernels) : kernels_(kernels) {}

    void Start(TextEncoding encoding, bool given) override {
        width_ = UnitWidth(encoding);
        nuls_ = NulWatch(width_);
        final_ = FinalLineBreak(encoding, LineBreak::kDos, given);
        // For single bytes expand_units_ stays null; Convert calls ConvertUnits only for wider
        // units.
        if (width_ > 1) {
            breaks_ = BreakUnitsOf(encoding);
            expand_units_ = kernels_.ForUnitsOf(width_).expand;
        }
    }

    files::Status Convert(files::InputFile& in, std::int64_t pos, std::size_t n,
                          std::int64_t length, files::OutputFile& out) override {
        return width_ == 1 ? ConvertBytes(in, pos, n, length, out)
                           : ConvertUnits(in, pos, n, length, out);
    }

    [[nodiscard]] bool SawNul() const override { return nuls_.seen(); }
    [[nodiscard]] std::span<const std::uint8_t> MissingFinalLineBreak() const override {
        return final_.Missing();
    }

private:
    files::Status ConvertBytes(files::InputFile& in, std::int64_t pos, std::size_t n,
                               std::int64_t length, files::OutputFile& out) {
        const bool last = pos + static_cast<std::int64_t>(n) >= length;
        auto bytes = in.ReadAt(pos, last ? n : n + 1);
        if (!bytes) {
            return bytes.error();
        }
        const std::uint8_t* chunk = bytes.value().data();
        // kNoNextByte tells the kernel that the file ends here, as no byte value could.
        const int next = last ? kNoNextByte : chunk[n];
        auto room = out.Reserve(out.position(), 2 * n);
        if (!room) {
            return room.error();
        }
        const std::size_t k = kernels_.expand(chunk, n, previous_byte_, next, room.value().data());
        out.Commit(out.position(), k);
        nuls_.Look(chunk, n);
        final_.Look(chunk, n);
        // Set only after the kernel has used the old value. Needs n > 0.
        previous_byte_ = chunk[n - 1];
        return {};
    }

    // The block's whole units, then a trailing part of a unit (only at the end of the file) as
    // it is. A unit cut short by the end of the file is no LF, so a CR before it is lone.
    files::Status ConvertUnits(files::InputFile& in, std::int64_t pos, std::size_t n,
                               std::int64_t length, files::OutputFile& out) {
        const auto after = length - pos - static_cast<std::int64_t>(n);
        // At most one unit, less at the end of the file: with 2-byte units and one byte left, look
        // is 1 and next_is_lf stays false.
        const auto look = static_cast<std::size_t>(
            std::min<std::int64_t>(after, static_cast<std::int64_t>(width_)));
        const std::size_t units = n / width_;
        assert((after == 0 || units * width_ == n) && "only the last block ends inside a unit");
        auto bytes = in.ReadAt(pos, n + look);
        if (!bytes) {
            return bytes.error();
        }
        const std::uint8_t* chunk = bytes.value().data();
        const bool next_is_lf = look == width_ && ReadUnit(chunk + n, width_) == breaks_.lf;
        auto room = out.Reserve(out.position(), 2 * n);
        if (!room) {
            return room.error();
        }
        std::uint8_t* to = room.value().data();
        // The kernel answers in units, so k is scaled to bytes. With width 2 and n = 7, the units
        // a, LF, b become four, k = 8, and the odd byte makes 9, within the 14 reserved.
        std::size_t k =
            width_ * expand_units_(chunk, units, breaks_, previous_is_cr_, next_is_lf, to);
        const std::size_t whole = units * width_;
        std::memcpy(to + k, chunk + whole, n - whole);
        k += n - whole;
        out.Commit(out.position(), k);
        nuls_.Look(chunk, n);
        final_.Look(chunk, n);
        // A last block shorter than one unit has no last unit to read; the address would lie
        // before the chunk.
        if (units > 0) {
            previous_is_cr_ = ReadUnit(chunk + whole - width_, width_) == breaks_.cr;
        }
        return {};
    }

    Kernels kernels_;
    std::size_t width_ = 1;
    NulWatch nuls_;
    FinalLineBreak final_;
    // Zero is no CR, so an LF that opens the file still gets its CR.
    std::uint8_t previous_byte_ = 0;
    LineBreakUnits breaks_{};
    ExpandUnitsFn expand_units_ = nullptr;
    bool previous_is_cr_ = false;
};

} // namespace

std::unique_ptr<BlockConverter> MakeLfToCrLfBlocks(const Kernels& kernels) {
    return std::make_unique<LfToCrLfBlocks>(kernels);
}

files::Result<Outcome> ConvertLfToCrLf(const std::string& input_path,
                                       const std::string& output_path, ConvertServices& services) {
    LfToCrLfBlocks blocks(services.kernels);
    return ConvertFile(input_path, output_path, services, kLfToCrLfRules, blocks,
                       Destination::kCopy);
}

files::Result<Outcome> ConvertLfToCrLfInPlace(const std::string& path, ConvertServices& services) {
    // A new converter for each file, so no CR is carried over from another.
    LfToCrLfBlocks blocks(services.kernels);
    return ConvertFile(path, path, services, kLfToCrLfRules, blocks, Destination::kInPlace);
}

} // namespace tarvel::convert
