#pragma once
// The form's list messages answered by a real list box that holds the same items in the same
// order: LB_FINDSTRING and LB_FINDSTRINGEXACT go to it as they are (the text made UTF-16), and
// LB_GETTEXTLEN answers the item's length in the program's own UTF-8 bytes, the unit in which
// the form measures the text it looks for. Any other message answers LB_ERR. The real list box
// compares item by item with the system's collation: adding n files to a list of m costs about
// n x m comparisons (8,000 files at once take about 4 s under Wine here).

#include "win32/windows_api.h"

#include <cstdint>

namespace tarvel::win32 {

[[nodiscard]] std::int32_t SendListMessage(HWND list, std::uint32_t message, std::int32_t wparam,
                                           const char* lparam);

} // namespace tarvel::win32
