#pragma once
// Compares two byte strings and, when they differ, says where, with the bytes around the first
// difference written out (CR and LF by name), so that a failed conversion reads at a glance.

#include <gtest/gtest.h>

#include <string_view>

namespace tarvel::testing {

::testing::AssertionResult BytesEqual(std::string_view expected, std::string_view actual);

} // namespace tarvel::testing
