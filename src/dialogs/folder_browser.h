#pragma once
// The folder browser of modCmDlgDLL: it puts the title into a global memory block, fills a
// BROWSEINFOA structure, shows the shell's folder chooser and answers the chosen path exactly as
// the shell gives it. It neither adds nor strips a path separator and shows no message.

#include "platform/common_dialogs.h"
#include "platform/global_memory.h"
#include "platform/shell.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace tarvel::dialogs {

// The platform services the dialogs of this module work through.
struct DialogServices {
    platform::GlobalMemory& memory;
    platform::Shell& shell;
    platform::CommonDialogs& common_dialogs;
};

using BrowseInfoBuffer = std::array<std::uint8_t, platform::kBrowseInfoSize>;

// Clears all 32 bytes.
void InitBrowseInfo(BrowseInfoBuffer& buffer);

// Stores hwndOwner, lpszTitle and ulFlags; the other fields keep their bytes.
void FillBrowseInfo(BrowseInfoBuffer& buffer, std::uint32_t owner_window,
                    std::uint32_t title_address, std::uint32_t flags);

// BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN unless unrestricted, plus BIF_BROWSEINCLUDEFILES
// when include_files.
[[nodiscard]] std::uint32_t BrowseFlags(bool unrestricted, bool include_files);

// The bytes before the first NUL; "" when there is no NUL at all.
[[nodiscard]] std::string TextBeforeNul(std::span<const std::uint8_t> buffer);

// Shows the folder chooser titled title, owned by owner_window. Answers the chosen folder's path
// as given, or "" for a cancel, for a location without a file-system path, or when the title's
// memory block cannot be had (then nothing is shown).
[[nodiscard]] std::string BrowseForFolder(std::uint32_t owner_window, std::string title,
                                          bool unrestricted, bool include_files,
                                          DialogServices& services);

} // namespace tarvel::dialogs
