#pragma once
// Menus keeps popup menus and menu bars as data of this layer, behind handles, and answers the
// Win32 menu calls the popup menu toolkit uses: creating, filling, reading, marking, tracking on
// the Desktop and releasing menus, plus GetCursorPos, SetForegroundWindow and PostMessageA around
// a tracked menu. It offers no submenus, bitmaps, owner-drawn items, accelerators or WM_COMMAND
// delivery; such requests are misuses, answered with the Win32 failure value.

#include "platform/call_observer.h"
#include "platform/desktop.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvel::platform {

using HMENU = std::uint32_t;
using HWND = std::uint32_t;
using BOOL = std::int32_t;

inline constexpr std::uint32_t MF_STRING = 0x0000;
inline constexpr std::uint32_t MF_BYCOMMAND = 0x0000;
inline constexpr std::uint32_t MF_GRAYED = 0x0001;
inline constexpr std::uint32_t MF_DISABLED = 0x0002;
inline constexpr std::uint32_t MF_CHECKED = 0x0008;
inline constexpr std::uint32_t MF_BYPOSITION = 0x0400;
inline constexpr std::uint32_t MF_SEPARATOR = 0x0800;

inline constexpr std::uint32_t TPM_RIGHTBUTTON = 0x0002;
inline constexpr std::uint32_t TPM_RETURNCMD = 0x0100;

inline constexpr std::uint32_t WM_NULL = 0x0000;

// POINT: x then y, signed 32-bit little-endian.
inline constexpr std::size_t kPointX = 0;
inline constexpr std::size_t kPointY = 4;
inline constexpr std::size_t kPointSize = 8;
static_assert(kPointY + 4 == kPointSize);

// RECT: left, top, right, bottom, signed 32-bit little-endian.
inline constexpr std::size_t kRectLeft = 0;
inline constexpr std::size_t kRectTop = 4;
inline constexpr std::size_t kRectRight = 8;
inline constexpr std::size_t kRectBottom = 12;
inline constexpr std::size_t kRectSize = 16;
static_assert(kRectBottom + 4 == kRectSize);

// The answer of GetMenuItemID for a position without an item.
inline constexpr std::uint32_t kNoMenuItem = 0xFFFF'FFFF;

// One item as the menu holds it.
struct MenuItemState {
    std::uint32_t id = 0;
    std::string text; // always empty for a separator
    bool separator = false;
    bool grayed = false;
    bool disabled = false;
    bool checked = false;
    bool radio = false;
    bool is_default = false;
};

// A PostMessageA call as it was made.
struct PostedMessage {
    HWND hWnd = 0;
    std::uint32_t Msg = 0;
    std::uint32_t wParam = 0;
    std::int32_t lParam = 0;
};

// A TrackPopupMenu call as it was made; prcRect holds the rectangle's bytes.
struct TrackCall {
    HMENU hMenu = 0;
    std::uint32_t uFlags = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t nReserved = 0;
    HWND hWnd = 0;
    std::vector<std::uint8_t> prcRect;
};

// What a test watches of the menus: every call by name, misuses, and the arguments of the calls
// that only hand something on.
class MenusObserver : public CallObserver {
public:
    virtual void Tracked(const TrackCall& /*call*/) {}
    virtual void BroughtToForeground(HWND /*hWnd*/) {}
    virtual void Posted(const PostedMessage& /*message*/) {}
};

class Menus {
public:
    // Handles start here and grow by kHandleStep; none is 0 and none is ever reused, so a stale
    // handle is always recognised as such.
    static constexpr HMENU kFirstHandle = 0x0005'0000;
    static constexpr HMENU kHandleStep = 4;

    // The desktop must outlive the menus.
    explicit Menus(Desktop& desktop) : desktop_(&desktop) {}
    Menus(const Menus&) = delete;
    Menus& operator=(const Menus&) = delete;

    // The observer of every call from now on, or nullptr for none; it must outlive its use.
    void SetObserver(MenusObserver* observer) { observer_ = observer; }

    // Every call below treats hMenu 0 as what a failed create answers: the call fails with its
    // failure value and is no misuse. A handle that was never issued, or whose menu was
    // destroyed, fails the same way and is a misuse.

    // The handle of a new empty popup menu, or 0 once the handles are used up.
    [[nodiscard]] HMENU CreatePopupMenu();
    // The handle of a new empty menu bar, or 0 once the handles are used up.
    [[nodiscard]] HMENU CreateMenu();

    // The number of items, or -1.
    [[nodiscard]] std::int32_t GetMenuItemCount(HMENU hMenu);

    // Adds an item at the end. uFlags may hold MF_SEPARATOR, MF_GRAYED, MF_DISABLED and
    // MF_CHECKED; MF_BYPOSITION is accepted and means nothing here. A text item takes
    // lpNewItem up to its first NUL, as a C string would; a separator takes no text but keeps
    // uIDNewItem as its identifier. Nonzero on success.
    BOOL AppendMenuA(HMENU hMenu, std::uint32_t uFlags, std::uint32_t uIDNewItem,
                     std::string_view lpNewItem);

    // The identifier of the item at the zero-based position nPos (a separator's too), or
    // kNoMenuItem when there is no such item.
    [[nodiscard]] std::uint32_t GetMenuItemID(HMENU hMenu, std::int32_t nPos);

    // The item is uIDItem's first item by identifier, or the item at position uIDItem with
    // MF_BYPOSITION in uFlag. Copies at most buffer.size() - 1 characters of its text and a NUL
    // into the buffer and answers the number of characters copied; an empty buffer receives
    // nothing and the answer is the text's length. An item without text (a separator, or empty
    // text) gets a NUL at the buffer's start and answers 0; without such an item the buffer is
    // left as it was and the answer is 0.
    std::int32_t GetMenuStringA(HMENU hMenu, std::uint32_t uIDItem, std::span<char> buffer,
                                std::uint32_t uFlag);

    // Replaces the item at uPosition (an identifier, or a position with MF_BYPOSITION): its
    // identifier becomes uIDNewItem, its text lpNewItem (none with MF_SEPARATOR), and its grayed,
    // disabled and checked states exactly those in uFlags. The radio mark is always cleared,
    // the item being a plain string item again; a default item stays the default. Nonzero on
    // success.
    BOOL ModifyMenuA(HMENU hMenu, std::uint32_t uPosition, std::uint32_t uFlags,
                     std::uint32_t uIDNewItem, std::string_view lpNewItem);

    // Gives the item check a radio mark and takes the check and radio marks off every other
    // item in [first, last]. By default the three are identifiers and the range is one of
    // identifiers; with MF_BYPOSITION they are positions. check must lie in the range and name
    // an item; otherwise nothing changes and the answer is 0.
    BOOL CheckMenuRadioItem(HMENU hMenu, std::uint32_t first, std::uint32_t last,
                            std::uint32_t check, std::uint32_t flags);

    // Makes the item (an identifier, or a position when fByPos is nonzero) the menu's only
    // default item; uItem 0xFFFFFFFF leaves the menu without one. Nonzero on success.
    BOOL SetMenuDefaultItem(HMENU hMenu, std::uint32_t uItem, std::uint32_t fByPos = 0);

    // Shows the popup menu on the desktop at (x, y) with its items' states and waits for it to
    // close. uFlags must hold TPM_RETURNCMD and may hold TPM_RIGHTBUTTON (either mouse button
    // chooses, which is how the desktop always works). prcRect is ignored; it may be empty or
    // one RECT. The answer is the chosen item's identifier, or 0 when the menu was dismissed. A
    // separator, a grayed or disabled item or an identifier the menu does not hold is never the
    // answer: should the desktop answer one, that is a misuse and the answer is 0.
    // A menu bar, other flags, a nonzero nReserved or a rectangle of another size is a misuse:
    // nothing is shown and the answer is 0.
    BOOL TrackPopupMenu(HMENU hMenu, std::uint32_t uFlags, std::int32_t x, std::int32_t y,
                        std::int32_t nReserved, HWND hWnd, std::span<const std::uint8_t> prcRect);

    // Writes the desktop's cursor position into the POINT and answers nonzero. A buffer of
    // another size is a misuse: it is left as it was and the answer is 0.
    BOOL GetCursorPos(std::span<std::uint8_t> lpPoint);

    // Only handed to the observer; both answer nonzero.
    BOOL SetForegroundWindow(HWND hWnd);
    BOOL PostMessageA(HWND hWnd, std::uint32_t Msg, std::uint32_t wParam, std::int32_t lParam);

    // Removes the item (an identifier, or a position with MF_BYPOSITION); 0 when there is none.
    BOOL DeleteMenu(HMENU hMenu, std::uint32_t uPosition, std::uint32_t uFlags);

    // Releases the menu; its handle is dead from then on. Nonzero on success; a second destroy
    // is a misuse.
    BOOL DestroyMenu(HMENU hMenu);

    [[nodiscard]] std::size_t live_menus() const { return menus_.size(); }
    // The items of a live menu; nothing for any other handle.
    [[nodiscard]] std::vector<MenuItemState> Items(HMENU hMenu) const;

private:
    struct Menu {
        bool popup = false;
        std::vector<MenuItemState> items;
    };

    HMENU Create(bool popup, const char* operation);
    // The live menu of hMenu, or nullptr; a non-zero handle without one is a misuse.
    Menu* FindMenu(HMENU hMenu, const char* operation);
    // The position of the item named by item: the first with that identifier, or the item at
    // that position when by_position; nothing when there is none.
    static std::optional<std::size_t> FindItem(const Menu& menu, std::uint32_t item,
                                               bool by_position);
    // Whether flags holds only bits of allowed; otherwise the misuse is reported.
    bool OnlyFlags(std::uint32_t flags, std::uint32_t allowed, const char* operation);
    void Record(const char* operation) {
        if (observer_ != nullptr) {
            observer_->Called(operation);
        }
    }
    void RecordMisuse(const std::string& text) { ReportMisuse(observer_, text); }

    Desktop* desktop_;
    std::map<HMENU, Menu> menus_;
    std::uint64_t next_handle_ = kFirstHandle;
    MenusObserver* observer_ = nullptr;
};

} // namespace tarvel::platform
