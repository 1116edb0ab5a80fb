#pragma once
// Memory for a run of file bytes, laid out so that each byte sits at the same offset within its
// page as it has in the file. The kernel copies between the page cache and user memory with
// string moves, and on some processors those run several times slower when destination and
// source lie a few bytes apart modulo the page size (a buffer from malloc sits 16 bytes into its
// page, a page-cache page at 0): reading a GiB into such a buffer took 0.7 s instead of 0.08 s
// here. With matching offsets every copy is page-aligned on both sides.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace tarvel::files {

class PageMatchedBuffer {
public:
    static constexpr std::size_t kPage = 4096;

    // Room for capacity bytes, wherever in the file they start.
    explicit PageMatchedBuffer(std::size_t capacity)
        : bytes_(new (kAlignment) std::uint8_t[capacity + kPage - 1]) {}

    // Where the bytes from file position pos on go: capacity bytes of room, starting at the
    // offset within a page that pos has.
    [[nodiscard]] std::uint8_t* At(std::int64_t pos) const {
        return bytes_.get() + (static_cast<std::uint64_t>(pos) & (kPage - 1));
    }

private:
    static constexpr std::align_val_t kAlignment{kPage};

    struct Delete {
        void operator()(std::uint8_t* bytes) const { ::operator delete[](bytes, kAlignment); }
    };

    std::unique_ptr<std::uint8_t[], Delete> bytes_;
};

} // namespace tarvel::files
