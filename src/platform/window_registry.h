#pragma once
// Window handles for the controls that are reached by messages, and SendMessageA for the list
// messages: LB_FINDSTRING, LB_FINDSTRINGEXACT and LB_GETTEXTLEN, and their combo-box twins, with
// the published semantics (a search starts after the item wParam names, wraps to the top and
// ends with that item; wParam -1 searches the whole list; letter case is ignored). Other
// messages answer LB_ERR. A window whose control is shown by a real list control can have its
// messages forwarded to that control, so that the real find messages answer them.

#include "platform/list_box_target.h"

#include <cstdint>
#include <functional>
#include <map>

namespace tarvel::platform {

using HWND = std::uint32_t;
using LRESULT = std::int32_t;

inline constexpr std::uint32_t LB_GETTEXTLEN = 0x018A;
inline constexpr std::uint32_t LB_FINDSTRING = 0x018F;
inline constexpr std::uint32_t LB_FINDSTRINGEXACT = 0x01A2;
inline constexpr std::uint32_t CB_GETLBTEXTLEN = 0x0149;
inline constexpr std::uint32_t CB_FINDSTRING = 0x014C;
inline constexpr std::uint32_t CB_FINDSTRINGEXACT = 0x0158;
inline constexpr LRESULT LB_ERR = -1;
inline constexpr LRESULT CB_ERR = -1;

class WindowRegistry {
public:
    enum class Kind { kListBox, kComboBox };
    // Answers one message in place of the registered control.
    using Forwarder =
        std::function<LRESULT(std::uint32_t message, std::int32_t wParam, const char* lParam)>;

    // A handle for the control until Unregister; the control must outlive its registration.
    HWND Register(const ListBoxTarget& control, Kind kind);
    void Unregister(HWND window);
    // From now on the window's messages go to forwarder, which must answer them as the control
    // would; an empty forwarder gives them back to the control. Unknown windows are ignored.
    void Forward(HWND window, Forwarder forwarder);

    // wParam is a 32-bit index (or -1); lParam is the NUL-terminated text of the find messages,
    // and is not used by the length messages.
    LRESULT SendMessageA(HWND window, std::uint32_t message, std::int32_t wParam,
                         const char* lParam);

private:
    struct Entry {
        const ListBoxTarget* control;
        Kind kind;
        Forwarder forwarder;
    };
    std::map<HWND, Entry> windows_;
    HWND next_handle_ = 0x0002'0000;
};

} // namespace tarvel::platform
