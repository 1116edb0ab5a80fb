#include "convert/copy_as_it_is.h"

#include "convert/conversion_frame.h"
#include "convert/nul_watch.h"

namespace tarvel::convert {
namespace {

// The hand-overs of unix2dos's chunks, in large blocks.
constexpr ChunkRules kCopyRules{.chunk_size = 16000, .periods_per_block = 4};

class CopyBlocks final : public BlockConverter {
public:
    void Start(TextEncoding encoding, bool /*given*/) override {
        nuls_ = NulWatch(UnitWidth(encoding));
    }

    files::Status Convert(files::InputFile& in, std::int64_t pos, std::size_t n,
                          std::int64_t /*length*/, files::OutputFile& out) override {
        auto bytes = in.ReadAt(pos, n);
        if (!bytes) {
            return bytes.error();
        }
        nuls_.Look(bytes.value().data(), n);
        return out.Write(bytes.value());
    }

    [[nodiscard]] bool SawNul() const override { return nuls_.seen(); }
    // A copy that is to be its input adds nothing.
    [[nodiscard]] std::span<const std::uint8_t> MissingFinalLineBreak() const override {
        return {};
    }

private:
    NulWatch nuls_;
};

} // namespace

files::Result<Outcome> CopyAsItIs(const std::string& input_path, const std::string& output_path,
                                  ConvertServices& services) {
    // Its own services: no line break is added to a copy that is to be the input.
    ConvertServices copying = services;
    copying.add_final_line_break = false;
    CopyBlocks blocks;
    return ConvertFile(input_path, output_path, copying, kCopyRules, blocks, Destination::kCopy);
}

} // namespace tarvel::convert
