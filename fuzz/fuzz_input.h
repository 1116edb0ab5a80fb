#pragma once
// Takes the fuzzer's bytes apart front to back: single bytes and length-prefixed texts. Reading
// past the end gives zeros and empty texts, so every input is a valid one.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvel::fuzz {

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    [[nodiscard]] bool empty() const { return at_ >= size_; }

    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : std::uint8_t{0}; }

    // Up to length bytes, fewer when the input ends first.
    std::string Text(std::size_t length) {
        const std::size_t n = std::min(length, size_ - at_);
        std::string text(reinterpret_cast<const char*>(data_ + at_), n);
        at_ += n;
        return text;
    }

    // A length byte (below limit) followed by that many bytes.
    std::string PrefixedText(std::size_t limit) { return Text(Byte() % limit); }

    // Everything not read yet.
    std::string Rest() { return Text(size_ - at_); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

} // namespace tarvel::fuzz
