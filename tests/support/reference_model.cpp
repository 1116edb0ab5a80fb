/*
 * Each conversion is one pass over the input with one unit of look-ahead, written once as a
 * template over the character type. The public overloads only choose bytes or 32-bit units.
 */
#include "support/reference_model.h"

namespace tarvel::testing {
namespace {

template <class Char> std::basic_string<Char> LfToCrLf(std::basic_string_view<Char> in) {
    constexpr Char kCr = '\r';
    constexpr Char kLf = '\n';
    std::basic_string<Char> out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        // The pair is tested before the lone breaks, and its LF is skipped; otherwise one CR LF
        // would come out as two. A CR at the very end has no successor and counts as lone.
        if (in[i] == kCr && i + 1 < in.size() && in[i + 1] == kLf) {
            out += {kCr, kLf};
            ++i;
        } else if (in[i] == kCr || in[i] == kLf) {
            out += {kCr, kLf};
        } else {
            out += in[i];
        }
    }
    return out;
}

template <class Char> std::basic_string<Char> CrLfToLf(std::basic_string_view<Char> in) {
    std::basic_string<Char> out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        // Only the CR is dropped here; the next pass copies the LF. CR CR LF thus becomes CR LF,
        // its first CR kept.
        if (in[i] == Char{'\r'} && i + 1 < in.size() && in[i + 1] == Char{'\n'}) {
            continue;
        }
        out += in[i];
    }
    return out;
}

template <class Char> std::basic_string<Char> ToLf(std::basic_string_view<Char> in) {
    std::basic_string<Char> out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == Char{'\r'} && i + 1 < in.size() && in[i + 1] == Char{'\n'}) {
            continue;
        }
        // A CR that gets here is lone, so CR CR LF gives two LFs.
        out += in[i] == Char{'\r'} ? Char{'\n'} : in[i];
    }
    return out;
}

} // namespace

std::string ModelLfToCrLf(std::string_view in) {
    return LfToCrLf(in);
}

std::string ModelCrLfToLf(std::string_view in) {
    return CrLfToLf(in);
}

std::u32string ModelLfToCrLf(std::u32string_view in) {
    return LfToCrLf(in);
}

std::u32string ModelCrLfToLf(std::u32string_view in) {
    return CrLfToLf(in);
}

std::string ModelToLf(std::string_view in) {
    return ToLf(in);
}

std::u32string ModelToLf(std::u32string_view in) {
    return ToLf(in);
}

} // namespace tarvel::testing
