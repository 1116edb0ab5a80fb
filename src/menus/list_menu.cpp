/*
 * Builds a one-item popup menu, tracks it until a choice or a dismissal, frees it, and only then
 * runs the callback.
 */
#include "menus/list_menu.h"

#include "menus/mod_menu.h"

#include <string>

namespace tarvel::menus {

void ShowListMenu(platform::Menus& menus, std::uint32_t owner_window,
                  const std::function<void()>& clear_list,
                  std::optional<platform::ScreenPoint> at) {
    const std::uint32_t menu = NewMenu(menus, true);
    std::int32_t item_id = -1;
    AddMenuItem(menus, menu, kClearListText, item_id, 0);
    (void)SetMenuItemState(menus, menu, item_id, false, false, false, false, true);
    std::int32_t chosen_id = -1;
    std::string chosen_text;
    // -1, -1: at the cursor.
    const bool chosen = TrackMenu(menus, owner_window, menu, chosen_id, chosen_text,
                                  at ? at->x : -1, at ? at->y : -1);
    // The menu is gone before the choice is acted on.
    (void)FreeMenu(menus, menu);
    // Both ids are -1 when the item could not be added and the menu was dismissed; chosen keeps
    // that match from clearing the list.
    if (chosen && chosen_id == item_id) {
        clear_list();
    }
}

} // namespace tarvel::menus
