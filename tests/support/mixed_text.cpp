/*
 * A 32-bit linear congruential generator picks each piece from its high bits, so wrapping unsigned
 * arithmetic gives the same bytes everywhere.
 */
#include "support/mixed_text.h"

namespace tarvel::testing {

std::string MixedText(std::size_t size, std::uint32_t seed) {
    std::string text;
    text.reserve(size + 1);
    std::uint32_t state = seed;
    while (text.size() < size) {
        state = state * 1'664'525u + 1'013'904'223u;
        switch ((state >> 24) % 12) {
        case 0:
            text += '\n';
            break;
        case 1:
            text += '\r';
            break;
        case 2:
            text += "\r\n";
            break;
        default:
            text += static_cast<char>('a' + (state >> 16) % 26);
        }
    }
    // A CR LF pair begun at the last byte overshoots by one; the cut leaves its CR alone.
    text.resize(size);
    return text;
}

} // namespace tarvel::testing
