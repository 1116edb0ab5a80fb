#include "convert/conversion_frame.h"
#include "convert/mod_tarvel.h"
#include "convert/nul_watch.h"

namespace tarvel::convert {
namespace {

// Hand-overs come every 242 bytes; a block of 1024 periods keeps each step large.
constexpr ChunkRules kCrLfToLfRules{.chunk_size = 22, .periods_per_block = 1024};

// The result of each block is written at the write position w. A CR LF pair split between two
// blocks first reaches the output as a CR; the next block then starts one byte earlier, so that
// its leading LF lands on that CR.
class CrLfToLfBlocks final : public BlockConverter {
public:
    explicit CrLfToLfBlocks(CompactFn compact) : compact_(compact) {}

    files::Status Convert(files::InputFile& in, std::int64_t pos, std::size_t n,
                          std::int64_t /*length*/, files::OutputFile& out) override {
        auto bytes = in.ReadAt(pos, n);
        if (!bytes) {
            return bytes.error();
        }
        const std::uint8_t* chunk = bytes.value().data();
        if (chunk[0] == kLf && previous_ == kCr) {
            --write_pos_;
        }
        auto room = out.Reserve(write_pos_, n);
        if (!room) {
            return room.error();
        }
        const std::size_t k = compact_(chunk, n, room.value().data());
        out.Commit(write_pos_, k);
        write_pos_ += static_cast<std::int64_t>(k);
        nuls_.Look(chunk, n);
        previous_ = chunk[n - 1];
        return {};
    }

    [[nodiscard]] bool SawNul() const override { return nuls_.seen(); }

private:
    CompactFn compact_;
    NulWatch nuls_;
    std::uint8_t previous_ = 0;
    std::int64_t write_pos_ = 0;
};

} // namespace

files::Result<Outcome> ConvertCrLfToLf(const std::string& input_path,
                                       const std::string& output_path, ConvertServices& services) {
    CrLfToLfBlocks blocks(services.kernels.compact);
    return ConvertFile(input_path, output_path, services, kCrLfToLfRules, blocks,
                       Destination::kCopy);
}

files::Result<Outcome> ConvertCrLfToLfInPlace(const std::string& path, ConvertServices& services) {
    CrLfToLfBlocks blocks(services.kernels.compact);
    return ConvertFile(path, path, services, kCrLfToLfRules, blocks, Destination::kInPlace);
}

} // namespace tarvel::convert
