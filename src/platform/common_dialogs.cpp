/*
 * Answers GetOpenFileNameA over a raw 32-bit OPENFILENAMEA: the structure is checked and read into
 * a request, the desktop's chooser is asked, and the choice is laid out as the bytes Win32 callers
 * expect. Addresses in the structure are resolved through the memory object, not used as pointers.
 * An answer too large for the caller's buffer is held in pending_, so that the same request with a
 * larger buffer gets it without a second dialog. Each call resets last_error_, which then tells a
 * cancelled dialog (0) from a failure.
 */
#include "platform/common_dialogs.h"

#include "platform/hex.h"

#include "platform/path_separator.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <unistd.h>
#ifdef _WIN32
#include <filesystem>
#include <system_error>
#endif

namespace tarvel::platform {
namespace {

// Low byte first: 0x1234 is stored as 34 12. The caller makes sure that two bytes exist at offset.
void StoreUint16Le(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// An offset into the file buffer as the 16-bit fields hold it: 0 when it does not fit.
std::uint16_t Offset16(std::size_t offset) {
    return offset <= 0xFFFF ? static_cast<std::uint16_t>(offset) : std::uint16_t{0};
}

// Clamps instead of wrapping, so a huge size never looks like a small one.
std::uint32_t Size32(std::size_t size) {
    return static_cast<std::uint32_t>(
        std::min<std::size_t>(size, std::numeric_limits<std::uint32_t>::max()));
}

// The file buffer's address and size are no part of a request, so a retry with a larger buffer
// still counts as the same one.
bool SameRequest(const OpenFilesRequest& a, const OpenFilesRequest& b) {
    return a.owner_window == b.owner_window && a.title == b.title &&
           a.filter_description == b.filter_description && a.filter_pattern == b.filter_pattern &&
           a.initial_folder == b.initial_folder && a.flags == b.flags;
}

} // namespace

// Counts the closing NULs too. It is 0 unless an answer is waiting for a larger buffer.
std::uint32_t CommonDialogs::RequiredFileBufferSize() const {
    return pending_ ? Size32(pending_->answer.file.size()) : 0;
}

std::string CommonDialogs::CurrentDirectory() const {
#ifdef _WIN32
    // In UTF-8, as every name is inside the program.
    std::error_code failed;
    // On an error the path comes back empty and the code is set, so failed is looked at only after
    // the call.
    const std::u8string current = std::filesystem::current_path(failed).u8string();
    return failed ? std::string() : std::string(current.begin(), current.end());
#else
    std::vector<char> buffer(256);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
            return buffer.data();
        }
        // ERANGE means only that the buffer is too small: it doubles from 256 to 512 and so on.
        // Any other error ends the loop with an empty string.
        if (errno != ERANGE) {
            return "";
        }
        buffer.resize(buffer.size() * 2);
    }
#endif
}

std::int32_t CommonDialogs::GetOpenFileNameA(std::span<std::uint8_t> open_file_name) {
    last_error_ = 0;
    // Copied before the checks, so a rejected structure is kept as well, and as the caller passed
    // it, without the offsets written below.
    last_open_file_name_.assign(open_file_name.begin(), open_file_name.end());
    if (open_file_name.size() != kOpenFileNameSize) {
        return Misuse(CDERR_STRUCTSIZE, "GetOpenFileNameA: OPENFILENAMEA is " +
                                            std::to_string(kOpenFileNameSize) + " bytes, not " +
                                            std::to_string(open_file_name.size()));
    }
    if (const std::uint32_t size = LoadUint32Le(open_file_name, kOpenFileNameLStructSize);
        size != kOpenFileNameSize) {
        return Misuse(CDERR_STRUCTSIZE, "GetOpenFileNameA: lStructSize is " + std::to_string(size) +
                                            ", not " + std::to_string(kOpenFileNameSize));
    }
    std::optional<OpenFilesRequest> request = ReadRequest(open_file_name);
    if (!request) {
        return 0;
    }
    const std::uint32_t file_address = LoadUint32Le(open_file_name, kOpenFileNameLpstrFile);
    const std::uint32_t max_file = LoadUint32Le(open_file_name, kOpenFileNameNMaxFile);
    const std::uint32_t title_address = LoadUint32Le(open_file_name, kOpenFileNameLpstrFileTitle);
    const std::uint32_t max_title = LoadUint32Le(open_file_name, kOpenFileNameNMaxFileTitle);
    // Checked before the dialog opens, so that nobody is asked for a choice that has no place to
    // go.
    if (!WritableBuffer(file_address, max_file, "lpstrFile")) {
        return 0;
    }
    if (title_address != 0 && !WritableBuffer(title_address, max_title, "lpstrFileTitle")) {
        return 0;
    }

    Answer answer;
    // The retry after FNERR_BUFFERTOOSMALL takes the held answer. A call rejected before this
    // point leaves that answer waiting; a different request drops it and opens the chooser.
    if (pending_ && SameRequest(pending_->request, *request)) {
        answer = std::move(pending_->answer);
        pending_.reset();
    } else {
        pending_.reset();
        std::optional<ChosenFiles> chosen = desktop_->ChooseFiles(*request);
        // A cancelled dialog answers 0 with last_error_ still 0. The check for names also guards
        // FormatAnswer, which would otherwise lay out a list of none.
        if (!chosen || chosen->names.empty()) {
            return 0;
        }
        answer = FormatAnswer(*chosen);
    }

    // The buffers are looked up again: the chooser is modal, the memory is not.
    const std::optional<std::span<std::uint8_t>> file =
        WritableBuffer(file_address, max_file, "lpstrFile");
    if (!file) {
        return 0;
    }
    if (answer.file.size() > file->size()) {
        const std::uint32_t required = Size32(answer.file.size());
        // The first two bytes tell the caller the size needed, capped at 0xFFFF: for 300 bytes
        // they are 2C 01. A one-byte buffer has no room for them and is left alone.
        if (file->size() >= 2) {
            StoreUint16Le(*file, 0,
                          static_cast<std::uint16_t>(std::min<std::uint32_t>(required, 0xFFFF)));
        }
        pending_ = Pending{std::move(*request), std::move(answer)};
        last_error_ = FNERR_BUFFERTOOSMALL;
        return 0;
    }
    std::memcpy(file->data(), answer.file.data(), answer.file.size());
    StoreUint16Le(open_file_name, kOpenFileNameNFileOffset, answer.file_offset);
    StoreUint16Le(open_file_name, kOpenFileNameNFileExtension, answer.file_extension);
    // Strictly less, to leave a byte for the NUL. A title that does not fit is left out without
    // failing the call, and a multiple selection has none.
    if (title_address != 0 && answer.file_title && answer.file_title->size() < max_title) {
        const std::span<std::uint8_t> title = memory_->Bytes(title_address, max_title);
        if (!title.empty()) {
            std::memcpy(title.data(), answer.file_title->data(), answer.file_title->size());
            title[answer.file_title->size()] = 0;
        }
    }
    return 1;
}

// One name gives a full path and a NUL. Several give the folder, then the names, each ended by a
// NUL, and one more NUL to close the list. The 16-bit offsets point into that buffer.
CommonDialogs::Answer CommonDialogs::FormatAnswer(const ChosenFiles& files) {
    Answer answer;
    if (files.names.size() == 1) {
        const std::string& name = files.names.front();
        std::string path = files.folder;
        if (!path.empty() && path.back() != kPathSeparator) {
            path.push_back(kPathSeparator);
        }
        // Where the separator is '/', folder "/in" and name "a.txt" give "/in/a.txt": the name
        // starts at 4 and the extension at 4 + 1 + 1 = 6.
        const std::size_t name_at = path.size();
        path += name;
        answer.file_offset = Offset16(name_at);
        // The extension follows the name's last dot; without a dot nFileExtension points at the
        // NUL, and a name ending in a dot has none (0).
        const std::size_t dot = name.rfind('.');
        if (dot == std::string::npos) {
            answer.file_extension = Offset16(path.size());
        } else if (dot + 1 < name.size()) {
            answer.file_extension = Offset16(name_at + dot + 1);
        }
        answer.file = std::move(path);
        answer.file.push_back('\0');
        answer.file_title = name;
        return answer;
    }
    // The 2 stands for the folder's NUL and the closing one. Folder "/in" with "a" and "bc" takes
    // 5 + 2 + 3 = 10 bytes, and the first name starts at 4.
    std::size_t size = files.folder.size() + 2;
    for (const std::string& name : files.names) {
        size += name.size() + 1;
    }
    answer.file.reserve(size);
    answer.file += files.folder;
    answer.file.push_back('\0');
    for (const std::string& name : files.names) {
        answer.file += name;
        answer.file.push_back('\0');
    }
    answer.file.push_back('\0');
    answer.file_offset = Offset16(files.folder.size() + 1);
    return answer;
}

std::optional<OpenFilesRequest>
CommonDialogs::ReadRequest(std::span<const std::uint8_t> open_file_name) {
    const struct {
        std::size_t offset;
        const char* name;
    } unsupported[] = {{kOpenFileNameLpstrCustomFilter, "lpstrCustomFilter"},
                       {kOpenFileNameLpstrDefExt, "lpstrDefExt"},
                       {kOpenFileNameLpfnHook, "lpfnHook"},
                       {kOpenFileNameLpTemplateName, "lpTemplateName"}};
    // A field this code cannot honour is refused aloud rather than ignored, since the caller would
    // count on its effect.
    for (const auto& field : unsupported) {
        if (const std::uint32_t value = LoadUint32Le(open_file_name, field.offset); value != 0) {
            Misuse(CDERR_DIALOGFAILURE, std::string("GetOpenFileNameA: ") + field.name + " " +
                                            Hex(value) + " is not supported, it must be 0");
            return std::nullopt;
        }
    }
    OpenFilesRequest request;
    request.owner_window = LoadUint32Le(open_file_name, kOpenFileNameHwndOwner);
    request.flags = LoadUint32Le(open_file_name, kOpenFileNameFlags);
    constexpr std::uint32_t kUnsupportedFlags =
        OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_ENABLETEMPLATEHANDLE;
    if ((request.flags & kUnsupportedFlags) != 0) {
        Misuse(CDERR_DIALOGFAILURE, "GetOpenFileNameA: Flags " + Hex(request.flags) +
                                        " ask for a hook or a template, which are not supported");
        return std::nullopt;
    }
    // FormatAnswer separates names by NULs, which is the Explorer form; the old style separates
    // them by spaces.
    if ((request.flags & OFN_ALLOWMULTISELECT) != 0 && (request.flags & OFN_EXPLORER) == 0) {
        Misuse(CDERR_DIALOGFAILURE,
               "GetOpenFileNameA: Flags " + Hex(request.flags) +
                   " ask for an old-style multiple selection; only OFN_EXPLORER is supported");
        return std::nullopt;
    }

    std::optional<std::string> title =
        ReadText(LoadUint32Le(open_file_name, kOpenFileNameLpstrTitle), "lpstrTitle");
    std::optional<std::string> initial_folder =
        ReadText(LoadUint32Le(open_file_name, kOpenFileNameLpstrInitialDir), "lpstrInitialDir");
    if (!title || !initial_folder) {
        return std::nullopt;
    }
    request.title = std::move(*title);
    request.initial_folder = std::move(*initial_folder);

    // The filter is a list of description and pattern pairs ended by an empty string;
    // nFilterIndex counts the pairs from 1.
    std::uint32_t at = LoadUint32Le(open_file_name, kOpenFileNameLpstrFilter);
    const std::uint32_t filter_index = LoadUint32Le(open_file_name, kOpenFileNameNFilterIndex);
    // A null filter skips the loop and leaves both filter fields empty.
    for (std::uint32_t pair = 1; at != 0; ++pair) {
        std::optional<std::string> description = ReadText(at, "lpstrFilter");
        if (!description) {
            return std::nullopt;
        }
        if (description->empty()) {
            break;
        }
        // Steps over the text and its NUL: a 4-character description at 1000 puts the pattern at
        // 1005.
        at += Size32(description->size()) + 1;
        std::optional<std::string> pattern = ReadText(at, "lpstrFilter");
        if (!pattern) {
            return std::nullopt;
        }
        at += Size32(pattern->size()) + 1;
        const bool last = pattern->empty(); // a description without a pattern ends the list
        // The first pair is kept as the fallback and overwritten when the indexed pair comes. With
        // three pairs, index 2 ends with the second, while 0 or 9 stays with the first.
        if (pair == 1 || pair == filter_index) {
            request.filter_description = std::move(*description);
            request.filter_pattern = std::move(*pattern);
        }
        if (last) {
            break;
        }
    }
    return request;
}

// A null address is a field left out and gives an empty string; nullopt means an unreadable one,
// already reported as a misuse.
std::optional<std::string> CommonDialogs::ReadText(std::uint32_t address, const char* field) {
    if (address == 0) {
        return std::string();
    }
    std::optional<std::string> text = memory_->ReadString(address);
    if (!text) {
        Misuse(CDERR_DIALOGFAILURE, std::string("GetOpenFileNameA: ") + field + " " + Hex(address) +
                                        " is not a readable string");
    }
    return text;
}

std::optional<std::span<std::uint8_t>>
CommonDialogs::WritableBuffer(std::uint32_t address, std::uint32_t size, const char* field) {
    if (address == 0 || size == 0) {
        Misuse(CDERR_DIALOGFAILURE, std::string("GetOpenFileNameA: ") + field + " " + Hex(address) +
                                        " of " + std::to_string(size) +
                                        " bytes: a buffer is needed");
        return std::nullopt;
    }
    // An empty span is the memory's refusal, as size is not 0 here. The span is good only for
    // immediate use, so GetOpenFileNameA asks again after the dialog.
    const std::span<std::uint8_t> bytes = memory_->Bytes(address, size);
    if (bytes.empty()) {
        Misuse(CDERR_DIALOGFAILURE, std::string("GetOpenFileNameA: ") + field + " " + Hex(address) +
                                        " of " + std::to_string(size) +
                                        " bytes does not lie inside one locked block");
        return std::nullopt;
    }
    return bytes;
}

// Returns the call's failure value, so that GetOpenFileNameA can report and leave in one
// statement; the helpers ignore it and answer nullopt.
std::int32_t CommonDialogs::Misuse(std::uint32_t error, const std::string& text) {
    ReportMisuse(observer_, text);
    last_error_ = error;
    return 0;
}

} // namespace tarvel::platform
