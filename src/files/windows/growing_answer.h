#pragma once
// The Win32 calls that write a text into the caller's buffer (GetFullPathNameW,
// GetFinalPathNameByHandleW, GetModuleFileNameW) answer its length when it fits, and when it
// does not, the room it needs or the buffer's size: one helper grows the buffer until it fits.

#include <algorithm>
#include <cstdint>
#include <string>

namespace tarvel::files {

// Calls ask(buffer, room), which answers as those calls do (0 on failure), with a buffer grown
// until the text fits, a few times at most; the text goes to *answer. False when ask failed
// (its error stays the thread's last one) or the text never fitted.
template <class Ask> bool AskGrowing(Ask ask, std::wstring* answer) {
    constexpr int kTries = 8;
    std::wstring text(260, L'\0');
    for (int attempt = 0; attempt < kTries; ++attempt) {
        const auto length =
            static_cast<std::size_t>(ask(text.data(), static_cast<std::uint32_t>(text.size())));
        if (length == 0) {
            return false;
        }
        if (length < text.size()) {
            text.resize(length);
            *answer = std::move(text);
            return true;
        }
        text.resize(std::max(length + 1, text.size() * 2));
    }
    return false;
}

} // namespace tarvel::files
