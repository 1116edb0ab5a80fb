#pragma once
// The memory a kernel test hands a kernel: the input at the very end of its own allocation, so
// that a sanitizer sees any read past it, and the output followed by guard bytes that must
// survive; an offset moves both off alignment.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvel::convert {

// room: the bytes of output the kernel may write.
class Buffers {
public:
    Buffers(const std::vector<std::uint8_t>& in, std::size_t room, std::size_t offset)
        : input_(offset + in.size()), output_(offset + room + kGuard, kGuardByte), offset_(offset),
          room_(room) {
        std::copy(in.begin(), in.end(), input_.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    std::uint8_t* In() { return input_.data() + offset_; }
    std::uint8_t* Out() { return output_.data() + offset_; }

    // Checks the guard and that count bytes fit the room, and answers them.
    ::testing::AssertionResult Written(std::size_t count, std::vector<std::uint8_t>* result) const {
        if (count > room_) {
            return ::testing::AssertionFailure()
                   << "returned " << count << " bytes, room for " << room_;
        }
        const auto guard = output_.begin() + static_cast<std::ptrdiff_t>(offset_ + room_);
        if (!std::all_of(guard, output_.end(), [](std::uint8_t b) { return b == kGuardByte; })) {
            return ::testing::AssertionFailure() << "wrote past its room of " << room_ << " bytes";
        }
        const auto begin = output_.begin() + static_cast<std::ptrdiff_t>(offset_);
        result->assign(begin, begin + static_cast<std::ptrdiff_t>(count));
        return ::testing::AssertionSuccess();
    }

private:
    static constexpr std::size_t kGuard = 64;
    static constexpr std::uint8_t kGuardByte = 0xA5;
    std::vector<std::uint8_t> input_;
    std::vector<std::uint8_t> output_;
    std::size_t offset_;
    std::size_t room_;
};

} // namespace tarvel::convert
