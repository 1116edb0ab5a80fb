/*
 * Converts between UTF-8 and UTF-16 by calling the system twice, first to measure, then to fill.
 */
#include "win32/wide_text.h"

#include "win32/windows_api.h"

#include <climits>

namespace tarvel::win32 {

std::wstring Wide(std::string_view utf8) {
    // The system call takes an int length and fails on zero, so both cases answer empty here.
    if (utf8.empty() || utf8.size() > INT_MAX) {
        return {};
    }
    const int length = static_cast<int>(utf8.size());
    // The explicit length keeps a NUL out of the count: the three bytes of "€" give one unit.
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), units);
    return wide;
}

std::string Utf8(std::wstring_view wide) {
    if (wide.empty() || wide.size() > INT_MAX) {
        return {};
    }
    const int length = static_cast<int>(wide.size());
    // With CP_UTF8 the last two arguments must be null, or the call fails.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr,
                                          nullptr);
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}

} // namespace tarvel::win32
