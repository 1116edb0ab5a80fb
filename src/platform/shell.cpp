/*
 * Answers folder-browser calls with 32-bit identifiers that stand for paths held in id_lists_.
 * SHBrowseForFolder checks the raw structure, asks the desktop for a folder and stores the answer
 * under a fresh identifier. SHGetPathFromIDList can then copy the path out repeatedly, until
 * CoTaskMemFree erases the entry. Both find the entry through FindIdList, which also reports
 * identifiers that have none.
 */
#include "platform/shell.h"

#include "platform/hex.h"

#include <cstring>
#include <optional>

namespace tarvel::platform {

std::uint32_t Shell::SHBrowseForFolder(std::span<const std::uint8_t> browse_info) {
    // The size comes first because the loads below read at fixed offsets within the structure.
    if (browse_info.size() != kBrowseInfoSize) {
        RecordMisuse("SHBrowseForFolder: BROWSEINFOA is " + std::to_string(kBrowseInfoSize) +
                     " bytes, not " + std::to_string(browse_info.size()));
        return 0;
    }
    const struct {
        std::size_t offset;
        const char* name;
    } unsupported[] = {{kBrowseInfoPidlRoot, "pidlRoot"},
                       {kBrowseInfoPszDisplayName, "pszDisplayName"},
                       {kBrowseInfoLpfn, "lpfn"}};
    for (const auto& field : unsupported) {
        if (const std::uint32_t value = LoadUint32Le(browse_info, field.offset); value != 0) {
            RecordMisuse(std::string("SHBrowseForFolder: ") + field.name + " " + Hex(value) +
                         " is not supported, it must be 0");
            return 0;
        }
    }

    FolderRequest request;
    request.owner_window = LoadUint32Le(browse_info, kBrowseInfoHwndOwner);
    request.flags = LoadUint32Le(browse_info, kBrowseInfoUlFlags);
    if (const std::uint32_t title = LoadUint32Le(browse_info, kBrowseInfoLpszTitle); title != 0) {
        std::optional<std::string> text = memory_->ReadString(title);
        if (!text) {
            RecordMisuse("SHBrowseForFolder: lpszTitle " + Hex(title) +
                         " is not a readable string");
            return 0;
        }
        request.title = std::move(*text);
    }
    // Out of identifiers: the shell cannot answer, as when it runs out of memory.
    if (next_id_list_ > 0xFFFF'FFFFu) {
        return 0;
    }

    std::optional<std::string> chosen = desktop_->ChooseFolder(request);
    if (!chosen) {
        return 0;
    }
    // The cast loses nothing: the 64-bit counter steps from the last identifier, 0xFFFFFFFC, to
    // 0x100000000, where the check above stops it instead of letting it wrap to 0, the failure
    // answer.
    const auto pidl = static_cast<std::uint32_t>(next_id_list_);
    next_id_list_ += kIdListStep;
    id_lists_.emplace(pidl, std::move(*chosen));
    return pidl;
}

bool Shell::SHGetPathFromIDList(std::uint32_t pidl, std::span<std::uint8_t> path_buffer) {
    const std::string* path = FindIdList(pidl, "SHGetPathFromIDList");
    if (path == nullptr) {
        return false;
    }
    if (path_buffer.size() < MAX_PATH) {
        RecordMisuse("SHGetPathFromIDList(" + Hex(pidl) + "): the buffer holds " +
                     std::to_string(path_buffer.size()) + " bytes, fewer than MAX_PATH");
        return false;
    }
    // The NUL needs a byte too, so a path of 259 bytes fits and one of 260 does not.
    if (path->empty() || path->size() + 1 > MAX_PATH) {
        path_buffer[0] = 0;
        return false;
    }
    std::memcpy(path_buffer.data(), path->data(), path->size());
    path_buffer[path->size()] = 0;
    return true;
}

void Shell::CoTaskMemFree(std::uint32_t pidl) {
    if (pidl == 0) {
        return;
    }
    // No else branch is needed, as FindIdList has already reported the misuse.
    if (FindIdList(pidl, "CoTaskMemFree") != nullptr) {
        id_lists_.erase(pidl);
    }
}

const std::string* Shell::FindIdList(std::uint32_t pidl, const char* operation) {
    if (auto found = id_lists_.find(pidl); found != id_lists_.end()) {
        return &found->second;
    }
    // Identifiers are never reused, so one that was handed out but is absent must have been
    // released. After two lists the counter is 0x80000008: a missing 0x80000004 was released,
    // while 0x80000002 is off the step and was never issued.
    const bool issued =
        pidl >= kFirstIdList && pidl < next_id_list_ && (pidl - kFirstIdList) % kIdListStep == 0;
    RecordMisuse(std::string(operation) + "(" + Hex(pidl) + "): " +
                 (issued ? "the identifier list was already released"
                         : "not an identifier list of this shell"));
    return nullptr;
}

} // namespace tarvel::platform
