/*
 * Shows the common open-file dialog and hands back a folder and a sorted list of names without
 * duplicates. ShowOpenFiles puts five texts into global blocks, stores their addresses in the
 * OPENFILENAMEA bytes and calls the dialog, a second time with a larger file buffer if the first
 * was too small. The answer is found through the structure, so its file address and size must
 * describe the block that is held at that moment. The text is copied out and split by
 * ParseOpenFilesAnswer before the blocks go. A cancel or a failure leaves an empty folder, one
 * empty slot and count 0.
 */
#include "dialogs/open_files.h"

#include "dialogs/global_block.h"
#include "dialogs/name_array.h"
#include "platform/path_separator.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <iterator>
#include <limits>
#include <string_view>
#include <utility>

namespace tarvel::dialogs {
namespace {

using platform::CommonDialogs;
using platform::GlobalMemory;

// Allocates a block of the text's size, locks it and copies the text into it. Answers the
// block's address, or 0 when the block cannot be had.
std::uint32_t PlaceText(GlobalBlock& block, const std::string& text) {
    // Beyond 4 GiB the request fails like any too big one.
    const std::uint32_t address = block.Allocate(static_cast<std::uint32_t>(
        std::min<std::size_t>(text.size(), std::numeric_limits<std::uint32_t>::max())));
    if (address != 0) {
        StrToAnsiMem(block.memory(), text, address);
    }
    return address;
}

// The same for a file buffer of size bytes (at least 1): spaces, then a NUL as its last byte.
// Nothing is built before the block exists, however large the size asked for.
std::uint32_t PlaceFileBuffer(GlobalBlock& block, std::uint32_t size) {
    assert(size >= 1 && "a file buffer holds at least its NUL");
    const std::uint32_t address = block.Allocate(size);
    const std::span<std::uint8_t> bytes =
        address == 0 ? std::span<std::uint8_t>() : block.memory().Bytes(address, size);
    // The span is empty when no block was had; end() - 1 and back() need at least one byte.
    if (!bytes.empty()) {
        std::fill(bytes.begin(), bytes.end() - 1, std::uint8_t{' '});
        bytes.back() = 0;
    }
    return address;
}

// The five blocks of the dialog, released in this order.
enum Slot : std::size_t { kFilterSlot, kFileSlot, kFileTitleSlot, kTitleSlot, kInitialFolderSlot };

// Holds the dialog's blocks so that any way out of the procedure frees them all. An early Release
// followed by the destructor is harmless, as a block already released does nothing.
class DialogBlocks {
public:
    explicit DialogBlocks(GlobalMemory& memory)
        : blocks_{GlobalBlock(memory), GlobalBlock(memory), GlobalBlock(memory),
                  GlobalBlock(memory), GlobalBlock(memory)} {}
    DialogBlocks(const DialogBlocks&) = delete;
    DialogBlocks& operator=(const DialogBlocks&) = delete;
    ~DialogBlocks() { Release(); }

    GlobalBlock& operator[](Slot slot) { return blocks_[slot]; }

    void Release() {
        for (GlobalBlock& block : blocks_) {
            block.Release();
        }
    }

private:
    std::array<GlobalBlock, 5> blocks_;
};

// A file buffer as the dialog hands it out: spaces, then a NUL as its last byte.
std::string FileBufferText(std::uint32_t size) {
    assert(size >= 1 && "a file buffer holds at least its NUL");
    // For size 4 this makes three spaces, and the NUL below brings the text to exactly size bytes.
    std::string text(size - 1, ' ');
    text.push_back('\0');
    return text;
}

// Resets all three outputs and answers false, so that a failing exit is one return statement. The
// array keeps one empty slot, and count 0 marks it as unused.
bool Cancelled(std::string& folder, std::vector<std::string>& names, std::int32_t& count) {
    folder.clear();
    names.assign(1, std::string());
    count = 0;
    return false;
}

} // namespace

// Copies exactly text.size() bytes, inner NULs included, and adds no terminator: the text must
// already end in the NULs its reader expects.
void StrToAnsiMem(GlobalMemory& memory, const std::string& text, std::uint32_t address) {
    memory.RtlMoveMemory(
        address, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                               text.size()));
}

// With list it takes the strings up to the first empty one, otherwise only the first string.
// block_size bounds both searches, so a block without a NUL gives all its bytes and nothing beyond
// it.
void AnsiMemToStr(GlobalMemory& memory, std::uint32_t address, std::uint32_t block_size,
                  std::string& text, bool list) {
    const std::span<const std::uint8_t> block = memory.Bytes(address, block_size);
    if (list) {
        text = ReadStringList(block);
        return;
    }
    const auto nul = std::find(block.begin(), block.end(), std::uint8_t{0});
    text.assign(block.begin(), nul);
}

// Each string keeps a NUL behind it in the result: a, NUL, b, NUL, NUL becomes a, NUL, b, NUL. A
// last string cut off by the end of the block gets its NUL too, so the result can be one byte
// longer than the block.
std::string ReadStringList(std::span<const std::uint8_t> block) {
    std::string text;
    auto at = block.begin();
    while (at != block.end() && *at != 0) {
        const auto nul = std::find(at, block.end(), std::uint8_t{0});
        text.append(at, nul);
        text.push_back('\0');
        // Without this stop the step past the NUL would go beyond the end of the block.
        if (nul == block.end()) {
            break;
        }
        at = nul + 1;
    }
    return text;
}

void InitOpenFileName(OpenFileNameBuffer& buffer) {
    // Clearing comes before the size is stored, or it would wipe it. The fields that
    // FillOpenFileName does not store stay zero from here.
    buffer.fill(0);
    platform::StoreUint32Le(buffer, platform::kOpenFileNameLStructSize,
                            static_cast<std::uint32_t>(platform::kOpenFileNameSize));
}

void FillOpenFileName(OpenFileNameBuffer& buffer, std::uint32_t owner_window,
                      std::uint32_t instance, std::uint32_t flags, std::uint32_t title_address,
                      std::uint32_t initial_folder_address, std::uint32_t filter_address,
                      std::uint32_t filter_index, std::uint32_t file_address,
                      std::uint32_t file_size, std::uint32_t file_title_address,
                      std::uint32_t file_title_size) {
    using namespace platform;
    StoreUint32Le(buffer, kOpenFileNameHwndOwner, owner_window);
    StoreUint32Le(buffer, kOpenFileNameHInstance, instance);
    StoreUint32Le(buffer, kOpenFileNameLpstrFilter, filter_address);
    StoreUint32Le(buffer, kOpenFileNameNFilterIndex, filter_index);
    StoreUint32Le(buffer, kOpenFileNameLpstrFile, file_address);
    StoreUint32Le(buffer, kOpenFileNameNMaxFile, file_size);
    StoreUint32Le(buffer, kOpenFileNameLpstrFileTitle, file_title_address);
    StoreUint32Le(buffer, kOpenFileNameNMaxFileTitle, file_title_size);
    StoreUint32Le(buffer, kOpenFileNameLpstrInitialDir, initial_folder_address);
    StoreUint32Le(buffer, kOpenFileNameLpstrTitle, title_address);
    StoreUint32Le(buffer, kOpenFileNameFlags, flags);
}

void ReadOpenFileResult(const OpenFileNameBuffer& buffer, GlobalMemory& memory,
                        std::string& result) {
    // Address and size come from the structure, not from the caller, so after a retry the larger
    // buffer is read, provided both fields were replaced.
    AnsiMemToStr(memory, platform::LoadUint32Le(buffer, platform::kOpenFileNameLpstrFile),
                 platform::LoadUint32Le(buffer, platform::kOpenFileNameNMaxFile), result, true);
}

std::uint32_t OpenFileFlags(bool multi_select, bool network_button) {
    using namespace platform;
    // With OFN_EXPLORER a multiple selection comes back as strings separated by NULs, the form
    // that ReadStringList and ParseOpenFilesAnswer split.
    std::uint32_t flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_EXPLORER | OFN_LONGNAMES;
    if (multi_select) {
        flags |= OFN_ALLOWMULTISELECT;
    }
    if (!network_button) {
        flags |= OFN_NONETWORKBUTTON;
    }
    return flags;
}

// A single string is a full path and is cut after its last separator; several strings are a folder
// followed by bare names. With a backslash as separator, "C:\a\b.txt" gives the folder "C:\a\" and
// the name "b.txt", while "C:\a", "x", "y" gives the same folder and the names x and y.
bool ParseOpenFilesAnswer(const std::string& result, std::uint32_t block_size, std::string& folder,
                          std::vector<std::string>& names, std::int32_t& count) {
    // The views point into result, which must stay unchanged while they are used.
    std::vector<std::string_view> elements;
    for (std::size_t at = 0; at < result.size();) {
        // When no NUL follows, find gives npos and the minimum turns it into the end of the text;
        // at then passes the size and the loop ends.
        const std::size_t nul = std::min(result.find('\0', at), result.size());
        elements.emplace_back(result.data() + at, nul - at);
        at = nul + 1;
    }
    // The reader ran up to the buffer's last byte only through the spaces the chooser left
    // untouched after a full path: what ends there is filler, however it looks. An answer that
    // fills the buffer exactly is a single path, the first string, and stays.
    if (result.size() >= block_size && elements.size() >= 2) {
        // For example, a block of 8 bytes holds a path of 3 bytes, a NUL, 3 spaces and a NUL. The
        // reader returns all 8 bytes as two strings; dropping the spaces leaves one string, which
        // is then taken as a full path.
        elements.pop_back();
    }

    names.assign(1, std::string());
    count = 0;
    std::vector<std::string_view> chosen;
    if (elements.size() == 1) {
        const std::string_view path = elements.front();
        const std::size_t separator = path.rfind(platform::kPathSeparator);
        // Without a separator the folder becomes empty and the whole string is the name. The
        // separator itself goes to the folder.
        const std::size_t k = separator == std::string_view::npos ? 0 : separator + 1;
        folder.assign(path.substr(0, k));
        chosen.push_back(path.substr(k));
    } else if (elements.size() > 1) {
        folder.assign(elements.front());
        // A drive's root already ends in a separator and must not get a second one.
        if (folder.empty() || folder.back() != platform::kPathSeparator) {
            folder.push_back(platform::kPathSeparator);
        }
        std::copy_if(elements.begin() + 1, elements.end(), std::back_inserter(chosen),
                     [](std::string_view name) { return !name.empty(); });
    }
    // Sorted first, each name lands at the end of the array, where inserting shifts nothing.
    std::sort(chosen.begin(), chosen.end(),
              [](std::string_view a, std::string_view b) { return CompareOrdinal(a, b) < 0; });
    names.reserve(chosen.size());
    for (const std::string_view name : chosen) {
        // The first name fills the empty slot set up above, and each further one adds a slot, so
        // the array ends with exactly count slots.
        AddSortedUnique(names, count, std::string(name), true);
    }
    // This happens when only empty names were found, as with a path that ends in a separator. The
    // folder may be set by now, and Cancelled clears it again.
    if (count == 0) {
        return Cancelled(folder, names, count);
    }
    return true;
}

bool ShowOpenFiles(const std::string& filter_description, const std::string& filter_pattern,
                   std::uint32_t owner_window, std::string& folder, std::vector<std::string>& names,
                   std::int32_t& count, bool multi_select, const std::string& initial_folder,
                   bool network_button, DialogServices& services) {
    // The outputs names and count are reset at once, but folder is left alone until initial_folder
    // has been copied into start, so a caller may pass one string for both.
    names.assign(1, std::string());
    count = 0;
    const std::uint32_t flags = OpenFileFlags(multi_select, network_button);
    CommonDialogs& dialogs = services.common_dialogs;

    std::string filter = filter_description;
    filter.push_back('\0');
    filter += filter_pattern;
    // The first NUL ends the pattern, the second ends the whole list of description and pattern
    // pairs.
    filter.append(2, '\0');
    const std::string file = FileBufferText(kFileBufferSize);
    std::string file_title(1, '\0');
    // One NUL in front, the spaces and two NULs at the end add up to kFileTitleBufferSize: 1 +
    // (size - 3) + 2. The leading NUL makes the buffer start out as an empty string.
    file_title.append(kFileTitleBufferSize - 3, ' ');
    file_title.append(2, '\0');
    std::string title = kOpenFilesTitle;
    title.push_back('\0');
    std::string start = initial_folder.empty() ? dialogs.CurrentDirectory() : initial_folder;
    start.push_back('\0');

    DialogBlocks blocks(services.memory);
    const std::uint32_t filter_address = PlaceText(blocks[kFilterSlot], filter);
    // Each text is placed only if the one before it got an address. A failure anywhere thus
    // carries through to start_address, and the single check below covers all five.
    const std::uint32_t file_address = filter_address == 0 ? 0 : PlaceText(blocks[kFileSlot], file);
    const std::uint32_t file_title_address =
        file_address == 0 ? 0 : PlaceText(blocks[kFileTitleSlot], file_title);
    const std::uint32_t title_address =
        file_title_address == 0 ? 0 : PlaceText(blocks[kTitleSlot], title);
    const std::uint32_t start_address =
        title_address == 0 ? 0 : PlaceText(blocks[kInitialFolderSlot], start);
    if (start_address == 0) {
        blocks.Release();
        return Cancelled(folder, names, count);
    }

    OpenFileNameBuffer open_file_name;
    InitOpenFileName(open_file_name);
    FillOpenFileName(open_file_name, owner_window, dialogs.InstanceHandle(), flags, title_address,
                     start_address, filter_address, 0, file_address,
                     static_cast<std::uint32_t>(file.size()), file_title_address,
                     static_cast<std::uint32_t>(file_title.size()));

    // Zero stands for a cancel as well as for an error; only the extended error tells a buffer
    // that was too small from the rest.
    std::int32_t chosen = dialogs.GetOpenFileNameA(open_file_name);
    if (chosen == 0 && dialogs.CommDlgExtendedError() == platform::FNERR_BUFFERTOOSMALL) {
        // The selection is kept by the library; a buffer of the size it needs collects it.
        const std::uint32_t size = dialogs.RequiredFileBufferSize();
        // The slot must be free before it can allocate again. From here the address in the
        // structure is stale, so the dialog is not called again unless the new address has been
        // stored.
        blocks[kFileSlot].Release();
        const std::uint32_t larger_address = PlaceFileBuffer(blocks[kFileSlot], size);
        if (larger_address != 0) {
            platform::StoreUint32Le(open_file_name, platform::kOpenFileNameLpstrFile,
                                    larger_address);
            platform::StoreUint32Le(open_file_name, platform::kOpenFileNameNMaxFile, size);
            chosen = dialogs.GetOpenFileNameA(open_file_name);
        }
        // Reached both when the larger block could not be had and when the second call failed: the
        // selection the library still keeps has to be dropped, as nobody will collect it.
        if (chosen == 0) {
            dialogs.DiscardPendingFiles();
        }
    }
    if (chosen == 0) {
        blocks.Release();
        return Cancelled(folder, names, count);
    }

    std::string result;
    // result is a copy of its own, so the names taken from it no longer depend on the blocks
    // released below.
    ReadOpenFileResult(open_file_name, services.memory, result);
    const bool collected = ParseOpenFilesAnswer(
        result, platform::LoadUint32Le(open_file_name, platform::kOpenFileNameNMaxFile), folder,
        names, count);
    blocks.Release();
    return collected;
}

} // namespace tarvel::dialogs
