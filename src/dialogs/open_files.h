#pragma once
// The open-files dialog of modCmDlgDLL: it puts the filter, a file buffer, a file-title buffer,
// the title and the initial folder into global memory blocks, fills an OPENFILENAMEA structure,
// shows the common dialog library's chooser and collects the chosen folder and names into the
// sorted unique name array. Chosen names and folders are kept byte for byte: nothing is trimmed,
// only the file buffer's own unwritten filler is left out. It shows no message.

#include "dialogs/folder_browser.h"
#include "platform/common_dialogs.h"
#include "platform/global_memory.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tarvel::dialogs {

// The filter this program offers.
inline constexpr const char* kAllFilesDescription = "All Files      (*.*)";
inline constexpr const char* kAllFilesPattern = "*.*";
inline constexpr const char* kOpenFilesTitle = "Select a File...";
// The file buffer: 32000 spaces and a NUL; the file-title buffer: NUL, 512 spaces, NUL, NUL.
inline constexpr std::uint32_t kFileBufferSize = 32001;
inline constexpr std::uint32_t kFileTitleBufferSize = 515;

using OpenFileNameBuffer = std::array<std::uint8_t, platform::kOpenFileNameSize>;

// Copies text's bytes, embedded NULs included, to address: exactly text.size() bytes, no
// terminator of its own.
void StrToAnsiMem(platform::GlobalMemory& memory, const std::string& text, std::uint32_t address);

// Reads the block_size bytes at address into text, never beyond them. Without list: the bytes
// before the first NUL (all of them when there is none), no NUL added. With list: each
// NUL-terminated string in order followed by one NUL, stopping at the first empty string or at
// the end of the bytes, whichever comes first (see ReadStringList). A range outside every locked
// block reads as "".
void AnsiMemToStr(platform::GlobalMemory& memory, std::uint32_t address, std::uint32_t block_size,
                  std::string& text, bool list);

// The list reader over bytes: each string up to its NUL, followed by one NUL, until an empty
// string or the end of block. A string cut off by the end gets its NUL too. The answer is
// therefore block.size() bytes or more exactly when the reader ran up to the block's last byte.
[[nodiscard]] std::string ReadStringList(std::span<const std::uint8_t> block);

// Clears all 76 bytes and stores lStructSize = 76.
void InitOpenFileName(OpenFileNameBuffer& buffer);

// Stores the fields named by the arguments; the other fields keep their bytes.
void FillOpenFileName(OpenFileNameBuffer& buffer, std::uint32_t owner_window,
                      std::uint32_t instance, std::uint32_t flags, std::uint32_t title_address,
                      std::uint32_t initial_folder_address, std::uint32_t filter_address,
                      std::uint32_t filter_index, std::uint32_t file_address,
                      std::uint32_t file_size, std::uint32_t file_title_address,
                      std::uint32_t file_title_size);

// Reads the file buffer that lpstrFile and nMaxFile name with the list reader.
void ReadOpenFileResult(const OpenFileNameBuffer& buffer, platform::GlobalMemory& memory,
                        std::string& result);

// OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_EXPLORER | OFN_LONGNAMES, plus OFN_ALLOWMULTISELECT
// for multi_select and OFN_NONETWORKBUTTON without network_button.
[[nodiscard]] std::uint32_t OpenFileFlags(bool multi_select, bool network_button);

// Collects the list reader's result of a file buffer of block_size bytes. The string that ends
// at the buffer's last byte, after the first one, is the buffer's unwritten filler and is left
// out, whatever it holds. One string left: a full path, split after its last separator into the
// folder (separator included, "" when there is none) and one name. Several: the folder (given a
// separator at its end unless it has one) and the names. names becomes the sorted unique array of
// the names, count the number of them. Answers whether a name was collected; when none was, the
// outcome is a cancel's: folder "", names one slot holding "", count 0.
bool ParseOpenFilesAnswer(const std::string& result, std::uint32_t block_size, std::string& folder,
                          std::vector<std::string>& names, std::int32_t& count);

// Shows the open-files chooser titled kOpenFilesTitle with one filter, owned by owner_window,
// starting in initial_folder or, when that is "", in the current directory. A selection too large
// for the file buffer is collected through a buffer of the size the library asks for, without
// showing the chooser again. Answers true with the chosen folder and the sorted unique names (see
// ParseOpenFilesAnswer); false for a cancel, or when a memory block cannot be had, with folder
// "", names one slot holding "" and count 0. Every block is released on every path.
bool ShowOpenFiles(const std::string& filter_description, const std::string& filter_pattern,
                   std::uint32_t owner_window, std::string& folder, std::vector<std::string>& names,
                   std::int32_t& count, bool multi_select, const std::string& initial_folder,
                   bool network_button, DialogServices& services);

} // namespace tarvel::dialogs
