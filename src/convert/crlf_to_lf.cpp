#include "convert/conversion_frame.h"
#include "convert/final_line_break.h"
#include "convert/mod_tarvel.h"
#include "convert/nul_watch.h"

#include <cstring>

namespace tarvel::convert {
namespace {

// Hand-overs come every 242 bytes; a block of 1024 periods keeps each step large.
constexpr ChunkRules kCrLfToLfRules{.chunk_size = 22, .periods_per_block = 1024};

// The result of each block is written at the write position w. A CR LF pair split between two
// blocks first reaches the output as a CR (byte or unit); the next block then starts that much
// earlier, so that its leading LF lands on that CR.
class CrLfToLfBlocks final : public BlockConverter {
public:
    explicit CrLfToLfBlocks(const Kernels& kernels) : kernels_(kernels) {}

    void Start(TextEncoding encoding, bool given) override {
        width_ = UnitWidth(encoding);
        nuls_ = NulWatch(width_);
        final_ = FinalLineBreak(encoding, LineBreak::kUnix, given);
        if (width_ > 1) {
            breaks_ = BreakUnitsOf(encoding);
            compact_units_ = kernels_.ForUnitsOf(width_).compact;
        }
    }

    files::Status Convert(files::InputFile& in, std::int64_t pos, std::size_t n,
                          std::int64_t /*length*/, files::OutputFile& out) override {
        auto bytes = in.ReadAt(pos, n);
        if (!bytes) {
            return bytes.error();
        }
        const std::uint8_t* chunk = bytes.value().data();
        return width_ == 1 ? ConvertBytes(chunk, n, out) : ConvertUnits(chunk, n, out);
    }

    [[nodiscard]] bool SawNul() const override { return nuls_.seen(); }
    [[nodiscard]] std::span<const std::uint8_t> MissingFinalLineBreak() const override {
        return final_.Missing();
    }

private:
    files::Status ConvertBytes(const std::uint8_t* chunk, std::size_t n, files::OutputFile& out) {
        if (chunk[0] == kLf && previous_byte_ == kCr) {
            --write_pos_;
        }
        auto room = out.Reserve(write_pos_, n);
        if (!room) {
            return room.error();
        }
        const std::size_t k = kernels_.compact(chunk, n, room.value().data());
        out.Commit(write_pos_, k);
        write_pos_ += static_cast<std::int64_t>(k);
        nuls_.Look(chunk, n);
        final_.Look(chunk, n);
        previous_byte_ = chunk[n - 1];
        return {};
    }

    // The block's whole units, then a trailing part of a unit (only at the end of the file) as
    // it is.
    files::Status ConvertUnits(const std::uint8_t* chunk, std::size_t n, files::OutputFile& out) {
        const std::size_t units = n / width_;
        const std::size_t whole = units * width_;
        if (units > 0 && previous_is_cr_ && ReadUnit(chunk, width_) == breaks_.lf) {
            write_pos_ -= static_cast<std::int64_t>(width_);
        }
        auto room = out.Reserve(write_pos_, n);
        if (!room) {
            return room.error();
        }
        std::uint8_t* to = room.value().data();
        std::size_t k = width_ * compact_units_(chunk, units, breaks_, to);
        std::memcpy(to + k, chunk + whole, n - whole);
        k += n - whole;
        out.Commit(write_pos_, k);
        write_pos_ += static_cast<std::int64_t>(k);
        nuls_.Look(chunk, n);
        final_.Look(chunk, n);
        if (units > 0) {
            previous_is_cr_ = ReadUnit(chunk + whole - width_, width_) == breaks_.cr;
        }
        return {};
    }

    Kernels kernels_;
    std::size_t width_ = 1;
    NulWatch nuls_;
    FinalLineBreak final_;
    std::uint8_t previous_byte_ = 0;
    LineBreakUnits breaks_{};
    CompactUnitsFn compact_units_ = nullptr;
    bool previous_is_cr_ = false;
    std::int64_t write_pos_ = 0;
};

} // namespace

files::Result<Outcome> ConvertCrLfToLf(const std::string& input_path,
                                       const std::string& output_path, ConvertServices& services) {
    CrLfToLfBlocks blocks(services.kernels);
    return ConvertFile(input_path, output_path, services, kCrLfToLfRules, blocks,
                       Destination::kCopy);
}

files::Result<Outcome> ConvertCrLfToLfInPlace(const std::string& path, ConvertServices& services) {
    CrLfToLfBlocks blocks(services.kernels);
    return ConvertFile(path, path, services, kCrLfToLfRules, blocks, Destination::kInPlace);
}

} // namespace tarvel::convert
