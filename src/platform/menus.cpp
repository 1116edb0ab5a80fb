/*
 * Carries out menu calls on item lists held in a map keyed by handle. A call is first reported to
 * the observer, then its handle is resolved by FindMenu, its flags are checked by OnlyFlags and
 * its item is located by FindItem, as far as it takes them. These checks come before any change,
 * so a failing call leaves the menu as it was. Tracking hands the desktop a copy of the items and
 * checks the identifier it answers against the stored ones.
 */
#include "platform/menus.h"

#include "platform/hex.h"

#include "platform/global_memory.h"

#include <algorithm>
#include <limits>

namespace tarvel::platform {
namespace {

// The bits AppendMenuA and ModifyMenuA accept. MF_STRING is 0 and so needs no place here: a text
// item is one without MF_SEPARATOR.
constexpr std::uint32_t kItemFlags =
    MF_SEPARATOR | MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_BYPOSITION;
constexpr std::uint32_t kTrackFlags = TPM_RETURNCMD | TPM_RIGHTBUTTON;

// The text a C string pointing at text would hold.
std::string CString(std::string_view text) {
    // Without a NUL, find answers npos and substr takes the whole text; "Open\0x" gives "Open".
    return std::string(text.substr(0, text.find('\0')));
}

// The item's states from uFlags; the identifier, text, radio mark and default are the caller's.
void ApplyItemFlags(MenuItemState& item, std::uint32_t uFlags) {
    // All four states are assigned, not merged, so a bit missing from uFlags clears a state the
    // item had before.
    item.separator = (uFlags & MF_SEPARATOR) != 0;
    item.grayed = (uFlags & MF_GRAYED) != 0;
    item.disabled = (uFlags & MF_DISABLED) != 0;
    item.checked = (uFlags & MF_CHECKED) != 0;
}

bool Selectable(const MenuItemState& item) {
    return !item.separator && !item.grayed && !item.disabled;
}

} // namespace

HMENU Menus::CreatePopupMenu() {
    return Create(true, "CreatePopupMenu");
}

HMENU Menus::CreateMenu() {
    return Create(false, "CreateMenu");
}

HMENU Menus::Create(bool popup, const char* operation) {
    Record(operation);
    // The counter is 64 bits wide so that it can pass the last handle, 0xFFFFFFFC, without
    // wrapping. It then stands at 0x100000000, and every later create answers 0 instead of issuing
    // a handle again.
    if (next_handle_ > std::numeric_limits<HMENU>::max()) {
        return 0;
    }
    const auto handle = static_cast<HMENU>(next_handle_);
    next_handle_ += kHandleStep;
    menus_.emplace(handle, Menu{popup, {}});
    return handle;
}

std::int32_t Menus::GetMenuItemCount(HMENU hMenu) {
    Record("GetMenuItemCount");
    const Menu* menu = FindMenu(hMenu, "GetMenuItemCount");
    if (menu == nullptr) {
        return -1;
    }
    return static_cast<std::int32_t>(menu->items.size());
}

BOOL Menus::AppendMenuA(HMENU hMenu, std::uint32_t uFlags, std::uint32_t uIDNewItem,
                        std::string_view lpNewItem) {
    Record("AppendMenuA");
    Menu* menu = FindMenu(hMenu, "AppendMenuA");
    // The handle is tested first, so a call on a dead or zero handle reports nothing about its
    // flags.
    if (menu == nullptr || !OnlyFlags(uFlags, kItemFlags, "AppendMenuA")) {
        return 0;
    }
    // A menu that fills the index range is as full as an exhausted heap.
    if (menu->items.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        return 0;
    }
    MenuItemState item;
    item.id = uIDNewItem;
    ApplyItemFlags(item, uFlags);
    if (!item.separator) {
        item.text = CString(lpNewItem);
    }
    menu->items.push_back(std::move(item));
    return 1;
}

std::uint32_t Menus::GetMenuItemID(HMENU hMenu, std::int32_t nPos) {
    Record("GetMenuItemID");
    const Menu* menu = FindMenu(hMenu, "GetMenuItemID");
    // The failure value is also a possible identifier: an item stored with 0xFFFFFFFF answers the
    // same as a position without an item.
    if (menu == nullptr || nPos < 0 || static_cast<std::size_t>(nPos) >= menu->items.size()) {
        return kNoMenuItem;
    }
    return menu->items[static_cast<std::size_t>(nPos)].id;
}

std::int32_t Menus::GetMenuStringA(HMENU hMenu, std::uint32_t uIDItem, std::span<char> buffer,
                                   std::uint32_t uFlag) {
    Record("GetMenuStringA");
    const Menu* menu = FindMenu(hMenu, "GetMenuStringA");
    if (menu == nullptr || !OnlyFlags(uFlag, MF_BYPOSITION, "GetMenuStringA")) {
        return 0;
    }
    const std::optional<std::size_t> position =
        FindItem(*menu, uIDItem, (uFlag & MF_BYPOSITION) != 0);
    if (!position) {
        return 0;
    }
    const std::string& text = menu->items[*position].text;
    constexpr auto kMaxLength = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    // An empty buffer has to be dealt with before the subtraction below, where size() - 1 would
    // wrap to a huge length.
    if (buffer.empty()) {
        return static_cast<std::int32_t>(std::min(text.size(), kMaxLength));
    }
    // One place is kept for the NUL: "Paste" into a buffer of 5 copies "Past", ends it at index 4
    // and answers 4. The third bound keeps the answer within a signed 32-bit number.
    const std::size_t copied = std::min({text.size(), buffer.size() - 1, kMaxLength});
    std::copy_n(text.begin(), copied, buffer.begin());
    buffer[copied] = '\0';
    return static_cast<std::int32_t>(copied);
}

BOOL Menus::ModifyMenuA(HMENU hMenu, std::uint32_t uPosition, std::uint32_t uFlags,
                        std::uint32_t uIDNewItem, std::string_view lpNewItem) {
    Record("ModifyMenuA");
    Menu* menu = FindMenu(hMenu, "ModifyMenuA");
    if (menu == nullptr || !OnlyFlags(uFlags, kItemFlags, "ModifyMenuA")) {
        return 0;
    }
    const std::optional<std::size_t> position =
        FindItem(*menu, uPosition, (uFlags & MF_BYPOSITION) != 0);
    if (!position) {
        return 0;
    }
    // The item is changed in place rather than replaced by a new one, which is why its position
    // and is_default survive.
    MenuItemState& item = menu->items[*position];
    item.id = uIDNewItem;
    ApplyItemFlags(item, uFlags);
    item.text = item.separator ? std::string() : CString(lpNewItem);
    item.radio = false;
    return 1;
}

BOOL Menus::CheckMenuRadioItem(HMENU hMenu, std::uint32_t first, std::uint32_t last,
                               std::uint32_t check, std::uint32_t flags) {
    Record("CheckMenuRadioItem");
    Menu* menu = FindMenu(hMenu, "CheckMenuRadioItem");
    if (menu == nullptr || !OnlyFlags(flags, MF_BYPOSITION, "CheckMenuRadioItem")) {
        return 0;
    }
    const bool by_position = (flags & MF_BYPOSITION) != 0;
    const std::optional<std::size_t> checked = FindItem(*menu, check, by_position);
    // A range with first above last fails here too, as no check can lie in it.
    if (check < first || check > last || !checked) {
        return 0;
    }
    for (std::size_t position = 0; position < menu->items.size(); ++position) {
        MenuItemState& item = menu->items[position];
        // The range is compared with positions or with identifiers, whichever the caller's numbers
        // are. Items in an identifier range need not be neighbours: every item of the menu is
        // tested.
        const std::uint64_t key = by_position ? position : item.id;
        // The chosen item is told apart by position, not by identifier, so duplicates lose their
        // marks. With identifiers 10, 11, 12, 11 and check 11 in the range 10 to 12, position 1
        // gets the mark and position 3 is cleared.
        if (position != *checked && key >= first && key <= last) {
            item.checked = false;
            item.radio = false;
        }
    }
    menu->items[*checked].checked = true;
    menu->items[*checked].radio = true;
    return 1;
}

BOOL Menus::SetMenuDefaultItem(HMENU hMenu, std::uint32_t uItem, std::uint32_t fByPos) {
    Record("SetMenuDefaultItem");
    Menu* menu = FindMenu(hMenu, "SetMenuDefaultItem");
    if (menu == nullptr) {
        return 0;
    }
    std::optional<std::size_t> chosen;
    // 0xFFFFFFFF means no default whatever fByPos says, so an item with that identifier can be
    // made the default only by its position. Any other item is looked up before the old default is
    // cleared, so that a failed lookup keeps it.
    if (uItem != kNoMenuItem) {
        chosen = FindItem(*menu, uItem, fByPos != 0);
        if (!chosen) {
            return 0;
        }
    }
    for (MenuItemState& item : menu->items) {
        item.is_default = false;
    }
    if (chosen) {
        menu->items[*chosen].is_default = true;
    }
    return 1;
}

BOOL Menus::TrackPopupMenu(HMENU hMenu, std::uint32_t uFlags, std::int32_t x, std::int32_t y,
                           std::int32_t nReserved, HWND hWnd,
                           std::span<const std::uint8_t> prcRect) {
    Record("TrackPopupMenu");
    // Told before any check, so the observer also sees the arguments of calls that are then
    // refused.
    if (observer_ != nullptr) {
        observer_->Tracked(
            TrackCall{hMenu, uFlags, x, y, nReserved, hWnd, {prcRect.begin(), prcRect.end()}});
    }
    const Menu* menu = FindMenu(hMenu, "TrackPopupMenu");
    if (menu == nullptr || !OnlyFlags(uFlags, kTrackFlags, "TrackPopupMenu")) {
        return 0;
    }
    const std::string call = "TrackPopupMenu(" + Hex(hMenu) + ")";
    if (!menu->popup) {
        RecordMisuse(call + ": a menu bar is not a popup menu");
        return 0;
    }
    if ((uFlags & TPM_RETURNCMD) == 0) {
        RecordMisuse(call + ": only TPM_RETURNCMD is supported, WM_COMMAND is never sent");
        return 0;
    }
    if (nReserved != 0) {
        RecordMisuse(call + ": nReserved must be 0");
        return 0;
    }
    if (!prcRect.empty() && prcRect.size() != kRectSize) {
        RecordMisuse(call + ": prcRect holds " + std::to_string(prcRect.size()) +
                     " bytes, a RECT is " + std::to_string(kRectSize));
        return 0;
    }

    PopupMenuRequest request;
    request.owner_window = hWnd;
    request.x = x;
    request.y = y;
    // The items go over in menu order with separators and unselectable items included; the desktop
    // gets copies, not references into the menu.
    for (const MenuItemState& item : menu->items) {
        request.items.push_back(PopupMenuItem{item.id, item.text, item.separator, item.grayed,
                                              item.disabled, item.checked, item.radio,
                                              item.is_default});
    }
    const std::uint32_t choice = desktop_->ShowPopupMenu(request);
    // 0 stands for a dismissed menu, so choosing an item whose identifier is 0 looks the same to
    // the caller.
    if (choice == 0) {
        return 0;
    }
    const auto same_id = [&](const MenuItemState& item) { return item.id == choice; };
    const auto chosen = std::find_if(menu->items.begin(), menu->items.end(), same_id);
    // The desktop answers an identifier, not a position, so with duplicates one selectable item is
    // enough. If the first item with identifier 7 is grayed and a later one is enabled, 7 is
    // accepted. The search starts at the first match, since none lies before it.
    const bool selectable = std::any_of(chosen, menu->items.end(), [&](const MenuItemState& item) {
        return same_id(item) && Selectable(item);
    });
    if (!selectable) {
        // The report describes the first item with that identifier. The end test must come first
        // because the other branches dereference chosen.
        const char* what = chosen == menu->items.end() ? "which the menu does not hold"
                           : chosen->separator         ? "a separator"
                           : chosen->grayed            ? "a grayed item"
                                                       : "a disabled item";
        RecordMisuse(call + ": the desktop chose " + Hex(choice) + ", " + what);
        return 0;
    }
    // An identifier above 0x7FFFFFFF comes out negative; cast back to unsigned it is the same
    // identifier, so callers must test for nonzero, not for greater than zero.
    return static_cast<BOOL>(choice);
}

BOOL Menus::GetCursorPos(std::span<std::uint8_t> lpPoint) {
    Record("GetCursorPos");
    if (lpPoint.size() != kPointSize) {
        RecordMisuse("GetCursorPos: lpPoint holds " + std::to_string(lpPoint.size()) +
                     " bytes, a POINT is " + std::to_string(kPointSize));
        return 0;
    }
    const ScreenPoint cursor = desktop_->CursorPosition();
    // The casts keep the bit pattern of negative coordinates: an x of -1 is stored as four bytes
    // of 0xFF.
    StoreUint32Le(lpPoint, kPointX, static_cast<std::uint32_t>(cursor.x));
    StoreUint32Le(lpPoint, kPointY, static_cast<std::uint32_t>(cursor.y));
    return 1;
}

BOOL Menus::SetForegroundWindow(HWND hWnd) {
    Record("SetForegroundWindow");
    if (observer_ != nullptr) {
        observer_->BroughtToForeground(hWnd);
    }
    return 1;
}

BOOL Menus::PostMessageA(HWND hWnd, std::uint32_t Msg, std::uint32_t wParam, std::int32_t lParam) {
    Record("PostMessageA");
    if (observer_ != nullptr) {
        observer_->Posted(PostedMessage{hWnd, Msg, wParam, lParam});
    }
    return 1;
}

BOOL Menus::DeleteMenu(HMENU hMenu, std::uint32_t uPosition, std::uint32_t uFlags) {
    Record("DeleteMenu");
    Menu* menu = FindMenu(hMenu, "DeleteMenu");
    if (menu == nullptr || !OnlyFlags(uFlags, MF_BYPOSITION, "DeleteMenu")) {
        return 0;
    }
    const std::optional<std::size_t> position =
        FindItem(*menu, uPosition, (uFlags & MF_BYPOSITION) != 0);
    if (!position) {
        return 0;
    }
    // Later items move down one position, so a caller deleting several by position should go from
    // the last to the first. A deleted default item leaves the menu without a default.
    menu->items.erase(menu->items.begin() + static_cast<std::ptrdiff_t>(*position));
    return 1;
}

BOOL Menus::DestroyMenu(HMENU hMenu) {
    Record("DestroyMenu");
    if (FindMenu(hMenu, "DestroyMenu") == nullptr) {
        return 0;
    }
    // next_handle_ is not moved back, which lets FindMenu recognise this handle as destroyed
    // later.
    menus_.erase(hMenu);
    return 1;
}

std::vector<MenuItemState> Menus::Items(HMENU hMenu) const {
    // Looks in the map directly instead of through FindMenu, so this inspection is neither
    // recorded as a call nor reported as a misuse.
    if (auto found = menus_.find(hMenu); found != menus_.end()) {
        return found->second.items;
    }
    return {};
}

Menus::Menu* Menus::FindMenu(HMENU hMenu, const char* operation) {
    if (auto found = menus_.find(hMenu); found != menus_.end()) {
        return &found->second;
    }
    if (hMenu != 0) {
        // A handle was issued if it lies between the first and the next one and on a step. After
        // three creates the next is 0x0005000C: 0x00050004 missing from the map was destroyed,
        // while 0x00050002 was never issued.
        const bool issued = hMenu >= kFirstHandle && hMenu < next_handle_ &&
                            (hMenu - kFirstHandle) % kHandleStep == 0;
        RecordMisuse(std::string(operation) + "(" + Hex(hMenu) + "): " +
                     (issued ? "the menu was already destroyed" : "not a menu of this layer"));
    }
    return nullptr;
}

std::optional<std::size_t> Menus::FindItem(const Menu& menu, std::uint32_t item, bool by_position) {
    if (by_position) {
        if (item < menu.items.size()) {
            return item;
        }
        return std::nullopt;
    }
    // The first match wins, so a later item with the same identifier is reached only by position,
    // or once the earlier one is gone.
    const auto found = std::find_if(menu.items.begin(), menu.items.end(),
                                    [&](const MenuItemState& entry) { return entry.id == item; });
    if (found == menu.items.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - menu.items.begin());
}

bool Menus::OnlyFlags(std::uint32_t flags, std::uint32_t allowed, const char* operation) {
    if ((flags & ~allowed) == 0) {
        return true;
    }
    // Only the offending bits are named: flags 0x0409 where just MF_BYPOSITION is allowed are
    // reported as 0x00000009.
    RecordMisuse(std::string(operation) + ": flags " + Hex(flags & ~allowed) +
                 " are not supported");
    return false;
}

} // namespace tarvel::platform
