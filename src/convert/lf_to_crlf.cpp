#include "convert/conversion_frame.h"
#include "convert/mod_tarvel.h"
#include "convert/nul_watch.h"

namespace tarvel::convert {
namespace {

constexpr ChunkRules kLfToCrLfRules{.chunk_size = 16000, .output_per_input = 2};

// A lone CR is decided by the byte after it, also across blocks: the look-ahead reads one byte
// past the block, so the result never depends on where a block ends.
class LfToCrLfBlocks final : public BlockConverter {
public:
    explicit LfToCrLfBlocks(ExpandFn expand) : expand_(expand) {}

    files::Status Convert(files::InputFile& in, std::int64_t pos, std::size_t n,
                          std::int64_t length, files::OutputFile& out) override {
        const bool last = pos + static_cast<std::int64_t>(n) >= length;
        auto bytes = in.ReadAt(pos, last ? n : n + 1);
        if (!bytes) {
            return bytes.error();
        }
        const std::uint8_t* chunk = bytes.value().data();
        const int next = last ? kNoNextByte : chunk[n];
        auto room = out.Reserve(out.position(), 2 * n);
        if (!room) {
            return room.error();
        }
        const std::size_t k = expand_(chunk, n, previous_, next, room.value().data());
        out.Commit(out.position(), k);
        nuls_.Look(chunk, n);
        previous_ = chunk[n - 1];
        return {};
    }

    [[nodiscard]] bool SawNul() const override { return nuls_.seen(); }

private:
    ExpandFn expand_;
    NulWatch nuls_;
    std::uint8_t previous_ = 0;
};

} // namespace

files::Result<Outcome> ConvertLfToCrLf(const std::string& input_path,
                                       const std::string& output_path, ConvertServices& services) {
    LfToCrLfBlocks blocks(services.kernels.expand);
    return ConvertFile(input_path, output_path, services, kLfToCrLfRules, blocks,
                       Destination::kCopy);
}

files::Result<Outcome> ConvertLfToCrLfInPlace(const std::string& path, ConvertServices& services) {
    LfToCrLfBlocks blocks(services.kernels.expand);
    return ConvertFile(path, path, services, kLfToCrLfRules, blocks, Destination::kInPlace);
}

} // namespace tarvel::convert
