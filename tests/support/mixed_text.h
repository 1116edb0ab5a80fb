#pragma once
// Test inputs rich in line breaks: lone LFs, lone CRs and CR LF pairs at irregular places among
// letters, the same bytes for the same seed.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvel::testing {

[[nodiscard]] std::string MixedText(std::size_t size, std::uint32_t seed);

} // namespace tarvel::testing
