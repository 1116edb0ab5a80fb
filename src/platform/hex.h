#pragma once
// A handle or address as the layer's misuse reports write it: "0x0001A2B4".

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace tarvel::platform {

[[nodiscard]] inline std::string Hex(std::uint32_t value) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "0x%08X", static_cast<unsigned>(value));
    return text.data();
}

} // namespace tarvel::platform
