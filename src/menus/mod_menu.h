#pragma once
// The popup menu toolkit of modMenu: it creates a menu, adds text items and separators numbered
// by position, reads an item's text, sets an item's states, shows the menu at a point or at the
// cursor and frees it again, all through the Win32 menu calls of platform::Menus. It keeps no
// state of its own and shows no message; every failure is answered as a value.

#include "platform/menus.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvel::menus {

// The size of the buffer GetMenuItemText reads into, its NUL included: texts are read up to
// kMenuTextBuffer - 1 characters.
inline constexpr std::size_t kMenuTextBuffer = 250;

// A new empty popup menu when popup, a new menu bar otherwise; its handle, 0 on failure.
[[nodiscard]] std::uint32_t NewMenu(platform::Menus& menus, bool popup);

// Appends itemText, or a separator when itemText is exactly "-", with the identifier
// position + 1 + idOffset, position being the number of items before. On success itemId is the
// identifier the menu holds at that position and the answer is true; otherwise itemId is -1.
// An identifier beyond the signed 32-bit range appends nothing and fails.
bool AddMenuItem(platform::Menus& menus, std::uint32_t hMenu, const std::string& itemText,
                 std::int32_t& itemId, std::int32_t idOffset);

// The text of the item with identifier itemId, at most kMenuTextBuffer - 1 characters; "" for
// a separator, an item without text or no such item.
[[nodiscard]] std::string GetMenuItemText(platform::Menus& menus, std::uint32_t hMenu,
                                          std::int32_t itemId);

// Rewrites the item with its own identifier and text (as GetMenuItemText reads it) and exactly
// the grayed, disabled and checked states given, so a check not asked again is cleared; then
// gives it a radio mark when radio and makes it the menu's default item when isDefault. Answers
// whether the last of these calls succeeded.
bool SetMenuItemState(platform::Menus& menus, std::uint32_t hMenu, std::int32_t itemId,
                      bool disabled, bool grayed, bool checked, bool radio, bool isDefault);

// Brings hOwner to the foreground and shows the popup menu with its top-left corner at (x, y),
// or at the cursor when both are -1; either mouse button chooses. On a choice chosenId and
// chosenText are the item's identifier and text and the answer is true; on a dismissal they are
// -1 and "" and the answer is false. Either way WM_NULL is posted to hOwner afterwards, so that
// the owner's message loop notices the menu has closed.
bool TrackMenu(platform::Menus& menus, std::uint32_t hOwner, std::uint32_t hMenu,
               std::int32_t& chosenId, std::string& chosenText, std::int32_t x, std::int32_t y);

// Deletes every item and destroys the menu; answers whether the destroy succeeded. hMenu 0 is
// no menu and answers true without a call.
bool FreeMenu(platform::Menus& menus, std::uint32_t hMenu);

// A POINT buffer of 8 zero bytes.
void InitPointBuf(std::vector<std::uint8_t>& buffer);
// A RECT buffer of 16 zero bytes.
void InitRectBuf(std::vector<std::uint8_t>& buffer);
// x from the first 4 bytes of a POINT buffer, y from the next 4.
void ReadPointBuf(const std::vector<std::uint8_t>& buffer, std::int32_t& x, std::int32_t& y);

} // namespace tarvel::menus
