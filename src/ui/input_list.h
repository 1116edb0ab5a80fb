#pragma once
// Adding input entries to the list: one per file, unless an equal entry (letter case ignored) is
// listed already.

#include "ui/list_box.h"

#include <string_view>

namespace tarvel::ui {

// folder must end with the path separator. Answers whether the entry was added.
bool AddInputEntry(ListBox& list, std::string_view folder, std::string_view name);

} // namespace tarvel::ui
