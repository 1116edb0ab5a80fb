#include "convert/to_line_break.h"

#include "convert/conversion_frame.h"
#include "convert/final_line_break.h"
#include "convert/lf_to_crlf_blocks.h"
#include "convert/nul_watch.h"

#include <cstring>
#include <memory>

namespace tarvel::convert {
namespace {

// Nobody waits on a message loop here, so the blocks are as large as the buffers let them be:
// one hand-over for each.
constexpr std::int64_t kLargeBlock = std::int64_t{1} << 20;
constexpr ChunkRules kToLfRules{.chunk_size = kLargeBlock, .chunks_per_hand_over = 1};
constexpr ChunkRules kToCrLfRules{
    .chunk_size = kLargeBlock, .chunks_per_hand_over = 1, .output_per_input = 2};

// Every CR becomes LF and an LF right after a CR is dropped: the CR of a pair split between two
// blocks has become LF already, and the pair's LF, opening the next block, is dropped there, so
// the output never depends on where a block ends and nothing is read past a block.
class ToLfBlocks final : public BlockConverter {
public:
    // in_place: Changed is asked; it then looks at every block whose length stayed.
    ToLfBlocks(const Kernels& kernels, bool in_place) : kernels_(kernels), in_place_(in_place) {}

    void Start(TextEncoding encoding, bool given) override {
        width_ = UnitWidth(encoding);
        nuls_ = NulWatch(width_);
        final_ = FinalLineBreak(encoding, LineBreak::kUnix, given);
        if (width_ > 1) {
            breaks_ = BreakUnitsOf(encoding);
            to_lf_units_ = kernels_.ForUnitsOf(width_).to_lf;
        }
    }

    // The block's whole units, then a trailing part of a unit (only at the end of the file) as
    // it is.
    files::Status Convert(files::InputFile& in, std::int64_t pos, std::size_t n,
                          std::int64_t /*length*/, files::OutputFile& out) override {
        auto bytes = in.ReadAt(pos, n);
        if (!bytes) {
            return bytes.error();
        }
        const std::uint8_t* chunk = bytes.value().data();
        auto room = out.Reserve(out.position(), n);
        if (!room) {
            return room.error();
        }
        std::uint8_t* to = room.value().data();
        std::size_t k = 0;
        if (width_ == 1) {
            k = kernels_.to_lf(chunk, n, previous_byte_, to);
            previous_byte_ = chunk[n - 1];
        } else {
            const std::size_t units = n / width_;
            const std::size_t whole = units * width_;
            k = width_ * to_lf_units_(chunk, units, breaks_, previous_is_cr_, to);
            std::memcpy(to + k, chunk + whole, n - whole);
            k += n - whole;
            if (units > 0) {
                previous_is_cr_ = ReadUnit(chunk + whole - width_, width_) == breaks_.cr;
            }
        }
        // A lone CR made LF keeps the length: in place, a block as long as before is compared.
        changed_ = changed_ || k != n || (in_place_ && std::memcmp(chunk, to, n) != 0);
        out.Commit(out.position(), k);
        nuls_.Look(chunk, n);
        final_.Look(chunk, n);
        return {};
    }

    [[nodiscard]] bool SawNul() const override { return nuls_.seen(); }
    [[nodiscard]] std::span<const std::uint8_t> MissingFinalLineBreak() const override {
        return final_.Missing();
    }
    [[nodiscard]] bool Changed(std::int64_t /*length*/, std::int64_t /*written*/) const override {
        return changed_;
    }

private:
    Kernels kernels_;
    bool in_place_;
    std::size_t width_ = 1;
    NulWatch nuls_;
    FinalLineBreak final_;
    std::uint8_t previous_byte_ = 0;
    LineBreakUnits breaks_{};
    ToLfUnitsFn to_lf_units_ = nullptr;
    bool previous_is_cr_ = false;
    bool changed_ = false;
};

files::Result<Outcome> Convert(LineBreak target, const std::string& input_path,
                               const std::string& output_path, ConvertServices& services,
                               Destination destination) {
    switch (target) {
    case LineBreak::kUnix: {
        ToLfBlocks blocks(services.kernels, destination == Destination::kInPlace);
        return ConvertFile(input_path, output_path, services, kToLfRules, blocks, destination);
    }
    case LineBreak::kDos: {
        // The rules of LF to CR LF already make every line break CR LF.
        const std::unique_ptr<BlockConverter> blocks = MakeLfToCrLfBlocks(services.kernels);
        return ConvertFile(input_path, output_path, services, kToCrLfRules, *blocks, destination);
    }
    }
    return files::Error{"convert", input_path, "no line break to convert to"};
}

} // namespace

files::Result<Outcome> ConvertToLineBreak(LineBreak target, const std::string& input_path,
                                          const std::string& output_path,
                                          ConvertServices& services) {
    return Convert(target, input_path, output_path, services, Destination::kCopy);
}

files::Result<Outcome> ConvertToLineBreakInPlace(LineBreak target, const std::string& path,
                                                 ConvertServices& services) {
    return Convert(target, path, path, services, Destination::kInPlace);
}

} // namespace tarvel::convert
