#pragma once
// The input list's context menu: one item, "Clear List", shown at the cursor; choosing it empties
// the list and sets the count caption again. The menu is built anew for every press and freed
// before the choice is acted on.

#include "platform/desktop.h"
#include "platform/menus.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace tarvel::menus {

inline constexpr const char* kClearListText = "Clear List";

// owner_window owns the menu; clear_list empties the list and sets its count caption again. The
// menu opens at the cursor, or with its corner at `at` (screen pixels) when the keyboard asked
// for it.
void ShowListMenu(platform::Menus& menus, std::uint32_t owner_window,
                  const std::function<void()>& clear_list,
                  std::optional<platform::ScreenPoint> at = std::nullopt);

} // namespace tarvel::menus
