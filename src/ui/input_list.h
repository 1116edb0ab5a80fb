#pragma once
// The input list's entry code: one entry per chosen file, unless an entry for that file is listed
// already (equal but for letter case, and naming the same file), and the count in the frame's
// caption.

#include <cstdint>
#include <string>

namespace tarvel::ui {

// "Input Files  [" n "]"
[[nodiscard]] std::string InputCountCaption(std::int64_t count);

// The item data of an entry whose copy is the file byte for byte when it looks binary (see
// FrmMain::AddInputEntries).
inline constexpr std::uint32_t kCopyBinaryUnchanged = 1;

} // namespace tarvel::ui
