#pragma once
// Compares two byte strings and, when they differ, says where, with the bytes around the first
// difference written out (CR and LF by name), so that a failed conversion reads at a glance; and
// the view of a text as bytes that the file and memory interfaces take.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string_view>

namespace tarvel::testing {

::testing::AssertionResult BytesEqual(std::string_view expected, std::string_view actual);

inline std::span<const std::uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace tarvel::testing
