#pragma once
// Shell answers the shell calls of the folder browser: SHBrowseForFolder reads a BROWSEINFOA
// structure (32 bytes) whose title lives in a GlobalMemory, shows the Desktop's folder chooser
// and hands out an item identifier list; SHGetPathFromIDList and CoTaskMemFree read and release
// it. Misuses are reported and answered with the Win32 failure value. It offers no browse root,
// no display name, no callback and no identifier lists other than the chooser's answers.

#include "platform/call_observer.h"
#include "platform/desktop.h"
#include "platform/global_memory.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tarvel::platform {

inline constexpr std::uint32_t BIF_RETURNONLYFSDIRS = 0x0001;
inline constexpr std::uint32_t BIF_DONTGOBELOWDOMAIN = 0x0002;
inline constexpr std::uint32_t BIF_BROWSEINCLUDEFILES = 0x4000;

// The length of a path buffer, its NUL included.
inline constexpr std::size_t MAX_PATH = 260;

// BROWSEINFOA: eight 32-bit little-endian fields, at these offsets.
inline constexpr std::size_t kBrowseInfoHwndOwner = 0;
inline constexpr std::size_t kBrowseInfoPidlRoot = 4;
inline constexpr std::size_t kBrowseInfoPszDisplayName = 8;
inline constexpr std::size_t kBrowseInfoLpszTitle = 12;
inline constexpr std::size_t kBrowseInfoUlFlags = 16;
inline constexpr std::size_t kBrowseInfoLpfn = 20;
inline constexpr std::size_t kBrowseInfoLParam = 24;
inline constexpr std::size_t kBrowseInfoIImage = 28;
inline constexpr std::size_t kBrowseInfoSize = 32;
static_assert(kBrowseInfoIImage + 4 == kBrowseInfoSize);

class Shell {
public:
    // Identifier lists are numbered from here on, above every handle and address of a
    // GlobalMemory, and never reused.
    static constexpr std::uint32_t kFirstIdList = 0x8000'0000;
    static constexpr std::uint32_t kIdListStep = 4;

    // Both must outlive the shell.
    Shell(GlobalMemory& memory, Desktop& desktop) : memory_(&memory), desktop_(&desktop) {}

    // The observer of every misuse from now on, or nullptr for none; it must outlive its use.
    void SetObserver(CallObserver* observer) { observer_ = observer; }

    // Shows the folder chooser with the structure's owner, title (0 for none) and flags, and
    // answers a new identifier list for the chosen location, which the caller releases with
    // CoTaskMemFree; 0 when the user cancelled. A structure of another size, a browse root, a
    // display-name buffer, a callback or an unreadable title is a misuse: nothing is shown and
    // the answer is 0.
    [[nodiscard]] std::uint32_t SHBrowseForFolder(std::span<const std::uint8_t> browse_info);

    // Writes the location's path and a NUL to the start of path_buffer and answers true; the
    // bytes after the NUL keep their values. A location without a file-system path, or a path
    // that does not fit in MAX_PATH bytes, writes an empty string and answers false. An unknown
    // list, or a buffer shorter than MAX_PATH, is a misuse: the buffer is left as it was.
    bool SHGetPathFromIDList(std::uint32_t pidl, std::span<std::uint8_t> path_buffer);

    // Releases the list. 0 is allowed and does nothing; an unknown list or a second release is a
    // misuse.
    void CoTaskMemFree(std::uint32_t pidl);

    [[nodiscard]] std::size_t live_id_lists() const { return id_lists_.size(); }

private:
    // The path of a live list, or nullptr after reporting why there is none.
    const std::string* FindIdList(std::uint32_t pidl, const char* operation);
    void RecordMisuse(const std::string& text) { ReportMisuse(observer_, text); }

    GlobalMemory* memory_;
    Desktop* desktop_;
    std::map<std::uint32_t, std::string> id_lists_; // id -> path, "" for none
    std::uint64_t next_id_list_ = kFirstIdList;
    CallObserver* observer_ = nullptr;
};

} // namespace tarvel::platform
