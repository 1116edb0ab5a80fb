#include "ui/mod_forms.h"

namespace tarvel::ui {

std::int32_t FindListItem(platform::WindowRegistry& windows, platform::HWND hList,
                          const std::string& findText, std::int32_t startIndex,
                          std::int32_t searchMode, bool isCombo) {
    std::int32_t after = startIndex - 1;
    const std::uint32_t find_prefix = isCombo ? platform::CB_FINDSTRING : platform::LB_FINDSTRING;
    const std::uint32_t find_exact =
        isCombo ? platform::CB_FINDSTRINGEXACT : platform::LB_FINDSTRINGEXACT;
    const std::uint32_t text_length = isCombo ? platform::CB_GETLBTEXTLEN : platform::LB_GETTEXTLEN;

    if (searchMode != kSearchPrefixConfirmedByLength) {
        const std::int32_t found = windows.SendMessageA(hList, find_exact, after, findText.c_str());
        return found > after ? found : -1;
    }
    const auto length = static_cast<std::int32_t>(findText.size());
    for (;;) {
        const std::int32_t found =
            windows.SendMessageA(hList, find_prefix, after, findText.c_str());
        // Nothing begins with the text, or the search wrapped back to an item seen already:
        // every item from startIndex on has been looked at.
        if (found <= after) {
            return -1;
        }
        after = found;
        if (windows.SendMessageA(hList, text_length, found, nullptr) == length) {
            return found;
        }
    }
}

} // namespace tarvel::ui
