/*
 * Asks the shell for a folder and turns its answer into a path string. BrowseForFolder copies the
 * NUL-ended title into a global block, builds the BROWSEINFOA bytes around that block's address
 * and trades the identifier list the shell returns for a path. The title block has to stay held
 * until the chooser returns, because the structure carries only its address, and the identifier
 * list has to stay until the path is fetched.
 */
#include "dialogs/folder_browser.h"

#include "dialogs/global_block.h"

#include <algorithm>
#include <limits>

namespace tarvel::dialogs {
namespace {

using platform::Shell;

// An item identifier list released once with CoTaskMemFree.
class IdList {
public:
    IdList(Shell& shell, std::uint32_t pidl) : shell_(&shell), pidl_(pidl) {}
    IdList(const IdList&) = delete;
    IdList& operator=(const IdList&) = delete;
    ~IdList() { Release(); }

    // Zeroing pidl_ turns a second call into a no-op, so an explicit release followed by the
    // destructor frees the list once.
    void Release() {
        if (pidl_ != 0) {
            shell_->CoTaskMemFree(pidl_);
            pidl_ = 0;
        }
    }

private:
    Shell* shell_;
    std::uint32_t pidl_;
};

} // namespace

void InitBrowseInfo(BrowseInfoBuffer& buffer) {
    buffer.fill(0);
}

void FillBrowseInfo(BrowseInfoBuffer& buffer, std::uint32_t owner_window,
                    std::uint32_t title_address, std::uint32_t flags) {
    platform::StoreUint32Le(buffer, platform::kBrowseInfoHwndOwner, owner_window);
    platform::StoreUint32Le(buffer, platform::kBrowseInfoLpszTitle, title_address);
    platform::StoreUint32Le(buffer, platform::kBrowseInfoUlFlags, flags);
}

std::uint32_t BrowseFlags(bool unrestricted, bool include_files) {
    std::uint32_t flags = 0;
    if (!unrestricted) {
        flags |= platform::BIF_RETURNONLYFSDIRS | platform::BIF_DONTGOBELOWDOMAIN;
    }
    if (include_files) {
        flags |= platform::BIF_BROWSEINCLUDEFILES;
    }
    return flags;
}

std::string TextBeforeNul(std::span<const std::uint8_t> buffer) {
    const auto nul = std::find(buffer.begin(), buffer.end(), std::uint8_t{0});
    if (nul == buffer.end()) {
        return "";
    }
    return std::string(buffer.begin(), nul);
}

std::string BrowseForFolder(std::uint32_t owner_window, std::string title, bool unrestricted,
                            bool include_files, DialogServices& services) {
    // The NUL counts towards the size of the block and is copied with the text: the title "abc"
    // takes 4 bytes.
    title.push_back('\0');
    const std::uint32_t flags = BrowseFlags(unrestricted, include_files);

    // A title beyond 4 GiB asks for more than the memory gives, and so fails like any too big one.
    const auto title_bytes = static_cast<std::uint32_t>(
        std::min<std::size_t>(title.size(), std::numeric_limits<std::uint32_t>::max()));
    GlobalBlock title_block(services.memory);
    const std::uint32_t title_address = title_block.Allocate(title_bytes);
    if (title_address == 0) {
        return "";
    }
    services.memory.RtlMoveMemory(
        title_address, std::span<const std::uint8_t>(
                           reinterpret_cast<const std::uint8_t*>(title.data()), title.size()));

    BrowseInfoBuffer browse_info;
    InitBrowseInfo(browse_info);
    FillBrowseInfo(browse_info, owner_window, title_address, flags);

    const std::uint32_t pidl = services.shell.SHBrowseForFolder(browse_info);
    title_block.Release();
    if (pidl == 0) {
        return "";
    }

    IdList id_list(services.shell, pidl);
    std::array<std::uint8_t, platform::MAX_PATH> path_buffer;
    // Spaces contain no NUL. If the shell writes nothing for this list, TextBeforeNul finds no end
    // and answers "" instead of a run of filler.
    path_buffer.fill(' ');
    services.shell.SHGetPathFromIDList(pidl, path_buffer);
    id_list.Release();
    return TextBeforeNul(path_buffer);
}

} // namespace tarvel::dialogs
