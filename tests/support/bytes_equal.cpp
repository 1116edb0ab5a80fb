/*
 * Turns a mismatch of two byte strings into a GoogleTest failure: BytesEqual finds the first
 * differing byte, and Show writes out the bytes around it in both strings.
 */
#include "support/bytes_equal.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

namespace tarvel::testing {
namespace {

std::string Show(std::string_view bytes, std::size_t from, std::size_t count) {
    std::string text;
    for (std::size_t i = from; i < std::min(bytes.size(), from + count); ++i) {
        // Without the cast, a byte from 0x80 up would be negative where char is signed, and %02X
        // would print it as FFFFFF80 instead of 80.
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == 13) {
            text += "CR ";
        } else if (byte == 10) {
            text += "LF ";
        } else if (byte >= 32 && byte < 127) {
            text += static_cast<char>(byte);
            text += ' ';
        } else {
            std::array<char, 8> hex{};
            std::snprintf(hex.data(), hex.size(), "%02X ", byte);
            text += hex.data();
        }
    }
    return text;
}

} // namespace

::testing::AssertionResult BytesEqual(std::string_view expected, std::string_view actual) {
    if (expected == actual) {
        return ::testing::AssertionSuccess();
    }
    // Stops at the end of the shorter string, so "abc" against "abcd" differs at byte 3.
    const auto mismatch =
        std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    const auto at = static_cast<std::size_t>(mismatch.first - expected.begin());
    // Byte 20 gives a window of 12 to 35; byte 5 starts it at 0, as 5 - 8 would wrap.
    const std::size_t from = at < 8 ? 0 : at - 8;
    return ::testing::AssertionFailure()
           << "sizes " << expected.size() << " (expected) and " << actual.size()
           << " (actual); first difference at byte " << at << "\n  expected from byte " << from
           << ": " << Show(expected, from, 24) << "\n  actual from byte   " << from << ": "
           << Show(actual, from, 24);
}

} // namespace tarvel::testing
