/*
 * Passes list searches on to a real list box, converting the caller's text to the UTF-16 the box
 * works in; an item's length is measured after converting its text back.
 */
#include "win32/list_messages.h"

#include "files/windows/wide_text.h"

#include <string>

namespace tarvel::win32 {

std::int32_t SendListMessage(HWND list, std::uint32_t message, std::int32_t wparam,
                             const char* lparam) {
    // wParam is an index or -1, as the messages take it.
    const auto index = static_cast<WPARAM>(static_cast<INT_PTR>(wparam));
    switch (message) {
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT: {
        if (lparam == nullptr) {
            return LB_ERR;
        }
        const std::wstring text = files::Widened(lparam);
        return static_cast<std::int32_t>(
            SendMessageW(list, message, index, reinterpret_cast<LPARAM>(text.c_str())));
    }
    case LB_GETTEXTLEN: {
        const LRESULT units = SendMessageW(list, LB_GETTEXTLEN, index, 0);
        if (units < 0) {
            return LB_ERR;
        }
        // One unit more for the terminating null that LB_GETTEXT writes; the resize below drops it
        // again.
        std::wstring text(static_cast<std::size_t>(units) + 1, L'\0');
        const LRESULT copied =
            SendMessageW(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text.data()));
        if (copied < 0) {
            return LB_ERR;
        }
        text.resize(static_cast<std::size_t>(copied));
        // An item "é" is one UTF-16 unit but two UTF-8 bytes, so the box's own length would not
        // do.
        return static_cast<std::int32_t>(files::Narrowed(text).size());
    }
    default:
        return LB_ERR;
    }
}

} // namespace tarvel::win32
