/*
 * Wraps the Win32 menu calls so that an item is known by the identifier it got when it was
 * appended. That identifier leads back to the item's text, its states and the choice made in the
 * menu. A menu is created, filled, tracked and then freed by the caller, who owns the handle
 * throughout.
 */
#include "menus/mod_menu.h"

#include "platform/memory_copy.h"

#include <cassert>
#include <limits>
#include <span>

namespace tarvel::menus {

using platform::MF_BYCOMMAND;
using platform::MF_BYPOSITION;
using platform::MF_CHECKED;
using platform::MF_DISABLED;
using platform::MF_GRAYED;
using platform::MF_SEPARATOR;
using platform::TPM_RETURNCMD;
using platform::TPM_RIGHTBUTTON;
using platform::WM_NULL;

std::uint32_t NewMenu(platform::Menus& menus, bool popup) {
    return popup ? menus.CreatePopupMenu() : menus.CreateMenu();
}

bool AddMenuItem(platform::Menus& menus, std::uint32_t hMenu, const std::string& itemText,
                 std::int32_t& itemId, std::int32_t idOffset) {
    const std::int32_t position = menus.GetMenuItemCount(hMenu);
    const std::uint32_t flags = itemText == "-" ? MF_SEPARATOR | MF_BYPOSITION : MF_BYPOSITION;
    // Summed in 64 bits so that a large idOffset cannot overflow before the range check. With two
    // items present and idOffset 10, the new item gets 2 + 1 + 10 = 13.
    const std::int64_t identifier = std::int64_t{position} + 1 + idOffset;
    if (identifier < std::numeric_limits<std::int32_t>::min() ||
        identifier > std::numeric_limits<std::int32_t>::max()) {
        itemId = -1;
        return false;
    }
    // The signed identifier goes to the menu as the same 32 bits.
    const auto id_bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(identifier));
    if (menus.AppendMenuA(hMenu, flags, id_bits, itemText) == 0) {
        itemId = -1;
        return false;
    }
    itemId = static_cast<std::int32_t>(menus.GetMenuItemID(hMenu, position));
    return true;
}

std::string GetMenuItemText(platform::Menus& menus, std::uint32_t hMenu, std::int32_t itemId) {
    std::string buffer(kMenuTextBuffer, '\0');
    const std::int32_t copied = menus.GetMenuStringA(hMenu, static_cast<std::uint32_t>(itemId),
                                                     std::span<char>(buffer), MF_BYCOMMAND);
    if (copied <= 0) {
        return "";
    }
    buffer.resize(static_cast<std::size_t>(copied));
    return buffer;
}

bool SetMenuItemState(platform::Menus& menus, std::uint32_t hMenu, std::int32_t itemId,
                      bool disabled, bool grayed, bool checked, bool radio, bool isDefault) {
    // ModifyMenuA replaces the text along with the states, so the text is read first and handed
    // back. A text longer than the read buffer holds comes back cut.
    const std::string text = GetMenuItemText(menus, hMenu, itemId);
    std::uint32_t flags = 0;
    if (grayed) {
        flags |= MF_GRAYED;
    }
    if (disabled) {
        flags |= MF_DISABLED;
    }
    if (checked) {
        flags |= MF_CHECKED;
    }
    const auto item = static_cast<std::uint32_t>(itemId);
    platform::BOOL result = menus.ModifyMenuA(hMenu, item, flags, item, text);
    if (radio) {
        // First, last and checked item are the same: a radio group of one, so no other item loses
        // its mark.
        result = menus.CheckMenuRadioItem(hMenu, item, item, item, MF_BYCOMMAND);
    }
    if (isDefault) {
        result = menus.SetMenuDefaultItem(hMenu, item, 0);
    }
    return result != 0;
}

bool TrackMenu(platform::Menus& menus, std::uint32_t hOwner, std::uint32_t hMenu,
               std::int32_t& chosenId, std::string& chosenText, std::int32_t x, std::int32_t y) {
    // Without the owner in the foreground, Windows does not close the menu on a click outside it.
    menus.SetForegroundWindow(hOwner);
    if (x == -1 && y == -1) {
        std::vector<std::uint8_t> point;
        InitPointBuf(point);
        menus.GetCursorPos(point);
        ReadPointBuf(point, x, y);
    }
    std::vector<std::uint8_t> rect;
    InitRectBuf(rect);
    // TPM_RETURNCMD makes the result the chosen identifier instead of a success flag, with 0 for a
    // dismissal. An item whose identifier is 0 or negative, as idOffset -1 gives the first item,
    // therefore reads as not chosen.
    const platform::BOOL chosen =
        menus.TrackPopupMenu(hMenu, TPM_RETURNCMD | TPM_RIGHTBUTTON, x, y, 0, hOwner, rect);
    const bool made = chosen > 0;
    if (made) {
        chosenId = chosen;
        chosenText = GetMenuItemText(menus, hMenu, chosen);
    } else {
        chosenId = -1;
        chosenText.clear();
    }
    // Lets the owner's message loop run once more now that the menu is gone.
    menus.PostMessageA(hOwner, WM_NULL, 0, 0);
    return made;
}

bool FreeMenu(platform::Menus& menus, std::uint32_t hMenu) {
    if (hMenu == 0) {
        return true;
    }
    // The items behind a deleted one move up, so position 0 is deleted until the call fails on an
    // empty menu.
    while (menus.DeleteMenu(hMenu, 0, MF_BYPOSITION) != 0) {
    }
    return menus.DestroyMenu(hMenu) != 0;
}

void InitPointBuf(std::vector<std::uint8_t>& buffer) {
    buffer.assign(platform::kPointSize, 0);
}

void InitRectBuf(std::vector<std::uint8_t>& buffer) {
    buffer.assign(platform::kRectSize, 0);
}

void ReadPointBuf(const std::vector<std::uint8_t>& buffer, std::int32_t& x, std::int32_t& y) {
    assert(buffer.size() == platform::kPointSize && "not a POINT buffer");
    const std::span<const std::uint8_t> bytes(buffer);
    platform::RtlMoveMemory(x, bytes.subspan(platform::kPointX, 4), 4);
    platform::RtlMoveMemory(y, bytes.subspan(platform::kPointY, 4), 4);
}

} // namespace tarvel::menus
