/*
 * Carries file system calls through to Win32 and gives most of their results a POSIX shape: 0 or a
 * byte count on success, -1 with errno on failure. An open file travels as an int cut from its
 * HANDLE when it is opened and widened back at each later call, so the class holds no state and
 * the caller must close what it opened. A failing call leaves its code in the thread's last-error
 * slot, which has to be read before another API call replaces it; one shared table then turns it
 * into an errno. Folder and stream listings arrive as packed entries of varying length, which the
 * parsers follow by offset into the caller's vector.
 */
#include "files/system_calls.h"

#include "files/windows/growing_answer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>
#include <windows.h>

namespace tarvel::files {
namespace {

// mingw's off_t is 32-bit unless _FILE_OFFSET_BITS is 64 (the top-level CMakeLists sets it): a
// position past 2 GiB would wrap silently.
static_assert(sizeof(off_t) == 8, "positions need a 64-bit off_t");

// A single ReadFile or WriteFile moves at most a DWORD's count; the callers go on after a short
// transfer.
constexpr std::size_t kLargestTransfer = std::size_t{1} << 30;

// LongToHandle extends the sign, so -1 becomes INVALID_HANDLE_VALUE again on 64-bit Windows, and a
// number made by HandleToLong in OpenHandle gives back its handle.
HANDLE HandleOf(int fd) {
    return LongToHandle(fd);
}

// -1, with errno standing for the thread's last Win32 error.
int Failed() {
    // Call this straight after the Win32 call that failed: another API call in between may replace
    // the last error, and errno would then tell of the wrong failure.
    errno = ErrnoOfWin32Error(GetLastError());
    return -1;
}

// Splits a position into the two halves ReadFile and WriteFile take. For 5 GiB, 0x140000000,
// Offset is 0x40000000 and OffsetHigh is 1. The event stays null.
OVERLAPPED At(off_t offset) {
    OVERLAPPED where{};
    const auto position = static_cast<std::uint64_t>(offset);
    where.Offset = static_cast<DWORD>(position & 0xFFFFFFFFU);
    where.OffsetHigh = static_cast<DWORD>(position >> 32);
    return where;
}

// The cap comes before the cast, because a bare cast keeps only the low 32 bits: a count of
// exactly 4 GiB would become 0, and a read of 0 bytes looks like the end of the file. With the cap
// it becomes 1 GiB.
DWORD TransferSize(std::size_t count) {
    return static_cast<DWORD>(std::min(count, kLargestTransfer));
}

// The high half is widened before the shift; shifting a 32-bit DWORD by 32 would be undefined.
// FileTimeOf is the inverse.
std::int64_t Ticks(const FILETIME& time) {
    return static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) |
                                     time.dwLowDateTime);
}

FILETIME FileTimeOf(std::int64_t ticks) {
    const auto bits = static_cast<std::uint64_t>(ticks);
    FILETIME time{};
    time.dwLowDateTime = static_cast<DWORD>(bits & 0xFFFFFFFFU);
    time.dwHighDateTime = static_cast<DWORD>(bits >> 32);
    return time;
}

// FILE_ID_INFO (Windows 8 on; this build names Windows 7): the volume's 64-bit serial number,
// then the file's 128-bit number, little-endian.
constexpr auto kFileIdInfo = static_cast<FILE_INFO_BY_HANDLE_CLASS>(18);
// Byte offsets into the answer: 8 bytes of volume serial number, then 16 of file number, 24 in
// all.
constexpr std::size_t kFileIdInfoVolume = 0;
constexpr std::size_t kFileIdInfoFileId = 8;
constexpr std::size_t kFileIdInfoSize = 24;
static_assert(kFileIdInfoFileId + 16 == kFileIdInfoSize);

// Starts at the last byte, the most significant, and shifts each lower one in behind it: the bytes
// 01 02 followed by six zeros give 0x0201, which is 513. Working byte by byte, it needs no
// alignment of its input.
std::uint64_t LittleEndian64(const unsigned char* bytes) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// A field of a listing's entry, read by copy at its offset.
template <typename T> T FieldAt(const std::byte* entry, std::size_t offset) {
    T value{};
    // Copying instead of casting the pointer keeps this valid whatever the entry's alignment, and
    // no object of type T has to exist in the buffer.
    std::memcpy(&value, entry + offset, sizeof value);
    return value;
}

// The reparse tag of an open reparse point (opened as itself); 0 for anything else, or when the
// file system does not tell.
DWORD ReparseTagOf(HANDLE handle, DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return 0;
    }
    FILE_ATTRIBUTE_TAG_INFO tag{};
    // A failure here is not passed on: the caller has its other facts already, and a tag of 0
    // means that none was told.
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) {
        return 0;
    }
    return tag.ReparseTag;
}

// The entries of a FILE_ID_BOTH_DIR_INFO list, read field by field at their offsets; for a
// reparse point the field of the extended attributes' size holds its tag.
void ParseFolderRecords(const std::byte* list, std::size_t size,
                        std::vector<FolderRecord>* records) {
    // Goes on only while an entry's fixed part, up to its name, still fits in the buffer. size is
    // the buffer's whole size, not the bytes filled, so the real end of the list is the entry
    // whose NextEntryOffset is 0.
    for (std::size_t at = 0; at + offsetof(FILE_ID_BOTH_DIR_INFO, FileName) <= size;) {
        const std::byte* entry = list + at;
        const auto next = FieldAt<DWORD>(entry, offsetof(FILE_ID_BOTH_DIR_INFO, NextEntryOffset));
        const auto name_bytes =
            FieldAt<DWORD>(entry, offsetof(FILE_ID_BOTH_DIR_INFO, FileNameLength));
        const auto attributes =
            FieldAt<DWORD>(entry, offsetof(FILE_ID_BOTH_DIR_INFO, FileAttributes));
        const auto extended = FieldAt<DWORD>(entry, offsetof(FILE_ID_BOTH_DIR_INFO, EaSize));
        const std::size_t name_at = at + offsetof(FILE_ID_BOTH_DIR_INFO, FileName);
        // An entry whose name would run past the buffer is left out, but the walk still goes on to
        // the next one.
        if (name_at + name_bytes <= size) {
            // The length is in bytes and the name has no terminator: 10 bytes make a name of 5
            // UTF-16 units.
            std::wstring name(name_bytes / sizeof(wchar_t), L'\0');
            std::memcpy(name.data(), list + name_at, name.size() * sizeof(wchar_t));
            if (name != L"." && name != L"..") {
                records->push_back(
                    {std::move(name), attributes,
                     (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? extended : 0});
            }
        }
        if (next == 0) {
            break;
        }
        // The offset counts from the start of this entry, not from the start of the list.
        at += next;
    }
}

// What GetFileInformationByHandle tells, asked in its parts: a handle Wine makes of a Unix
// descriptor (standard input or output that a Unix shell redirected to a file) answers these
// and not the whole. The numbers are the same as the whole's: the serial number's low half, the
// file number's low 64 bits.
bool InformationByParts(HANDLE handle, FileInformation* information) {
    FILE_BASIC_INFO basic{};
    FILE_STANDARD_INFO standard{};
    std::array<unsigned char, kFileIdInfoSize> id{};
    // All three answers must arrive before a field is written, so a false result leaves
    // *information as it was.
    if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
        !GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) ||
        !GetFileInformationByHandleEx(handle, kFileIdInfo, id.data(), kFileIdInfoSize)) {
        return false;
    }
    information->attributes = basic.FileAttributes;
    information->volume =
        static_cast<std::uint32_t>(LittleEndian64(id.data() + kFileIdInfoVolume) & 0xFFFFFFFFU);
    information->index = LittleEndian64(id.data() + kFileIdInfoFileId);
    information->size = standard.EndOfFile.QuadPart;
    information->links = standard.NumberOfLinks;
    information->accessed = basic.LastAccessTime.QuadPart;
    information->modified = basic.LastWriteTime.QuadPart;
    information->reparse_tag = ReparseTagOf(handle, basic.FileAttributes);
    return true;
}

std::int64_t TicksOf(const LARGE_INTEGER& time) {
    return static_cast<std::int64_t>(time.QuadPart);
}

// TimeOf and TicksOf convert between plain ticks and the LARGE_INTEGER form that FILE_BASIC_INFO
// uses; the number itself does not change.
LARGE_INTEGER TimeOf(std::int64_t ticks) {
    LARGE_INTEGER time{};
    time.QuadPart = ticks;
    return time;
}

// The entries of a FILE_STREAM_INFO list.

void ParseStreams(const std::byte* list, std::size_t size, std::vector<StreamEntry>* streams) {
    constexpr std::wstring_view kData = L":$DATA";
    constexpr std::wstring_view kUnnamed = L"::$DATA";
    // The same walk as in ParseFolderRecords: the fixed part must fit, each offset counts from its
    // own entry, and an offset of 0 ends the list.
    for (std::size_t at = 0; at + offsetof(FILE_STREAM_INFO, StreamName) <= size;) {
        const std::byte* entry = list + at;
        const auto next = FieldAt<DWORD>(entry, offsetof(FILE_STREAM_INFO, NextEntryOffset));
        const auto name_bytes = FieldAt<DWORD>(entry, offsetof(FILE_STREAM_INFO, StreamNameLength));
        const auto length = FieldAt<LARGE_INTEGER>(entry, offsetof(FILE_STREAM_INFO, StreamSize));
        const std::size_t name_at = at + offsetof(FILE_STREAM_INFO, StreamName);
        if (name_at + name_bytes <= size) {
            std::wstring name(name_bytes / sizeof(wchar_t), L'\0');
            std::memcpy(name.data(), list + name_at, name.size() * sizeof(wchar_t));
            // Keeps named data streams only: ":notes:$DATA" passes, "::$DATA" is the file's own
            // content and is dropped, and a stream of another type fails the suffix test. The
            // suffix stays in the stored name.
            if (name != kUnnamed && name.ends_with(kData)) {
                streams->push_back({std::move(name), TicksOf(length)});
            }
        }
        if (next == 0) {
            break;
        }
        at += next;
    }
}

} // namespace

// Several codes share one errno, so the exact Win32 cause cannot be recovered from it. A code that
// callers need to tell apart must have its own case here, or be tested before Failed is called, as
// Pread and ListFolder do.
int ErrnoOfWin32Error(std::uint32_t error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_INVALID_OWNER:
    case ERROR_INVALID_PRIMARY_GROUP:
    case ERROR_PRIVILEGE_NOT_HELD:
        return EPERM;
    case ERROR_ACCESS_DENIED:
    // A file that another process holds open without sharing looks the same to callers as one
    // whose permissions refuse them.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_CANNOT_MAKE:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
    case ERROR_BAD_PATHNAME:
        return EINVAL;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    case ERROR_BROKEN_PIPE:
    // A write to a pipe whose other end is closing can report this instead of ERROR_BROKEN_PIPE;
    // both mean that no reader is left.
    case ERROR_NO_DATA:
        return EPIPE;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
        return EOPNOTSUPP;
    default:
        return EIO;
    }
}

int WindowsSystemCalls::OpenHandle(const std::wstring& path, std::uint32_t access,
                                   std::uint32_t share, std::uint32_t disposition,
                                   std::uint32_t flags) {
    // The null security attributes give a new file the default descriptor and make a handle that
    // child processes do not inherit.
    HANDLE handle = CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return Failed();
    }
    // Cutting the handle to 32 bits loses nothing, since Windows keeps handle values within them.
    // Failure was tested above on the full HANDLE, so -1 is returned only with errno set.
    return HandleToLong(handle);
}

int WindowsSystemCalls::Close(int fd) {
    return CloseHandle(HandleOf(fd)) ? 0 : Failed();
}

// On a handle opened for synchronous use, ReadFile also moves the file's current position even
// when given an OVERLAPPED. Unlike POSIX pread, this therefore affects a later Read or Write on
// the same handle.
ssize_t WindowsSystemCalls::Pread(int fd, void* buffer, std::size_t count, off_t offset) {
    OVERLAPPED where = At(offset);
    DWORD got = 0;
    if (!ReadFile(HandleOf(fd), buffer, TransferSize(count), &got, &where)) {
        // With an explicit position, reading at or past the end fails with this code instead of
        // succeeding with 0 bytes. It has to be caught before Failed, which would make it EIO.
        if (GetLastError() == ERROR_HANDLE_EOF) {
            return 0;
        }
        return Failed();
    }
    return static_cast<ssize_t>(got);
}

// May write less than was asked: of 3 GiB, one call takes at most 1 GiB, and the caller must go on
// at offset plus the returned count.
ssize_t WindowsSystemCalls::Pwrite(int fd, const void* buffer, std::size_t count, off_t offset) {
    OVERLAPPED where = At(offset);
    DWORD put = 0;
    if (!WriteFile(HandleOf(fd), buffer, TransferSize(count), &put, &where)) {
        return Failed();
    }
    return static_cast<ssize_t>(put);
}

ssize_t WindowsSystemCalls::Read(int fd, void* buffer, std::size_t count) {
    DWORD got = 0;
    if (!ReadFile(HandleOf(fd), buffer, TransferSize(count), &got, nullptr)) {
        // A pipe whose writer has closed reports a broken pipe, which for a reader is simply the
        // end of the input. In Write the same code stays an error and becomes EPIPE.
        if (GetLastError() == ERROR_BROKEN_PIPE || GetLastError() == ERROR_HANDLE_EOF) {
            return 0;
        }
        return Failed();
    }
    return static_cast<ssize_t>(got);
}

ssize_t WindowsSystemCalls::Write(int fd, const void* buffer, std::size_t count) {
    DWORD put = 0;
    if (!WriteFile(HandleOf(fd), buffer, TransferSize(count), &put, nullptr)) {
        return Failed();
    }
    return static_cast<ssize_t>(put);
}

int WindowsSystemCalls::SetPipeSize(int /*fd*/, int /*bytes*/) {
    // errno is set directly, not through Failed: no Win32 call was made, so the last error would
    // be a leftover from some earlier one.
    errno = EINVAL;
    return -1;
}

int WindowsSystemCalls::GetInformation(int fd, FileInformation* information) {
    BY_HANDLE_FILE_INFORMATION got{};
    if (!GetFileInformationByHandle(HandleOf(fd), &got)) {
        // Kept aside because the calls inside InformationByParts overwrite the last error. If they
        // fail too, the first call's error is put back and reported.
        const DWORD error = GetLastError();
        if (InformationByParts(HandleOf(fd), information)) {
            return 0;
        }
        SetLastError(error);
        return Failed();
    }
    information->attributes = got.dwFileAttributes;
    information->volume = got.dwVolumeSerialNumber;
    information->index = (std::uint64_t{got.nFileIndexHigh} << 32) | got.nFileIndexLow;
    information->size =
        static_cast<std::int64_t>((std::uint64_t{got.nFileSizeHigh} << 32) | got.nFileSizeLow);
    information->links = got.nNumberOfLinks;
    information->accessed = Ticks(got.ftLastAccessTime);
    information->modified = Ticks(got.ftLastWriteTime);
    // BY_HANDLE_FILE_INFORMATION has no field for the tag, so a reparse point costs one more call.
    information->reparse_tag = ReparseTagOf(HandleOf(fd), got.dwFileAttributes);
    return 0;
}

HandleKind WindowsSystemCalls::Kind(int fd) {
    switch (GetFileType(HandleOf(fd))) {
    case FILE_TYPE_DISK:
        return HandleKind::kDisk;
    case FILE_TYPE_CHAR:
        return HandleKind::kCharacter;
    case FILE_TYPE_PIPE:
        return HandleKind::kPipe;
    // Also reached when GetFileType itself fails; errno is not set, so callers cannot tell the two
    // apart.
    default:
        return HandleKind::kUnknown;
    }
}

// The handle must have been opened with DELETE access, or the system refuses the mark; RenameTo
// needs the same.
int WindowsSystemCalls::SetDeleteOnClose(int fd, bool remove) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    if (!SetFileInformationByHandle(HandleOf(fd), FileDispositionInfo, &disposition,
                                    sizeof disposition)) {
        return Failed();
    }
    return 0;
}

int WindowsSystemCalls::RenameTo(int fd, const std::wstring& new_path, bool replace) {
    // The structure ends in the name, of any length.
    const std::size_t name_bytes = new_path.size() * sizeof(wchar_t);
    // FILE_RENAME_INFO already counts one character of the name, so adding the full name leaves at
    // least one zeroed character after it.
    std::vector<std::byte> bytes(sizeof(FILE_RENAME_INFO) + name_bytes);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(bytes.data());
    rename->ReplaceIfExists = replace ? TRUE : FALSE;
    rename->RootDirectory = nullptr;
    // In bytes and without a terminator: a name of 4 characters gives 8.
    rename->FileNameLength = static_cast<DWORD>(name_bytes);
    std::memcpy(rename->FileName, new_path.data(), name_bytes);
    if (!SetFileInformationByHandle(HandleOf(fd), FileRenameInfo, rename,
                                    static_cast<DWORD>(bytes.size()))) {
        return Failed();
    }
    return 0;
}

int WindowsSystemCalls::SetAttributes(int fd, std::uint32_t attributes) {
    FILE_BASIC_INFO basic{}; // times of 0 stay as they are
    // A value of 0 means "leave as is" here too, so clearing the attributes takes
    // FILE_ATTRIBUTE_NORMAL, not 0.
    basic.FileAttributes = attributes;
    if (!SetFileInformationByHandle(HandleOf(fd), FileBasicInfo, &basic, sizeof basic)) {
        return Failed();
    }
    return 0;
}

int WindowsSystemCalls::SetTimes(int fd, std::int64_t accessed, std::int64_t modified) {
    const FILETIME access_time = FileTimeOf(accessed);
    const FILETIME write_time = FileTimeOf(modified);
    // The null pointer stands for the creation time, which is therefore left alone.
    return SetFileTime(HandleOf(fd), nullptr, &access_time, &write_time) ? 0 : Failed();
}

int WindowsSystemCalls::WriteBack(int fd) {
    return FlushFileBuffers(HandleOf(fd)) ? 0 : Failed();
}

int WindowsSystemCalls::GetBasicInformation(int fd, BasicInformation* basic) {
    FILE_BASIC_INFO got{};
    if (!GetFileInformationByHandleEx(HandleOf(fd), FileBasicInfo, &got, sizeof got)) {
        return Failed();
    }
    basic->attributes = got.FileAttributes;
    basic->created = TicksOf(got.CreationTime);
    basic->written = TicksOf(got.LastWriteTime);
    basic->changed = TicksOf(got.ChangeTime);
    return 0;
}

int WindowsSystemCalls::SetBasicInformation(int fd, const BasicInformation& basic) {
    // BasicInformation carries no time of last access, so that field stays 0 here and the file's
    // own is kept.
    FILE_BASIC_INFO given{};
    given.FileAttributes = basic.attributes;
    given.CreationTime = TimeOf(basic.created);
    given.LastWriteTime = TimeOf(basic.written);
    given.ChangeTime = TimeOf(basic.changed);
    if (!SetFileInformationByHandle(HandleOf(fd), FileBasicInfo, &given, sizeof given)) {
        return Failed();
    }
    return 0;
}

int WindowsSystemCalls::GetSecurity(int fd, std::uint32_t what,
                                    std::vector<std::byte>* descriptor) {
    // The size is asked for first; a descriptor that grew meanwhile is asked for again.
    DWORD needed = 0;
    // The first pass offers no buffer and only learns the size: if it answers 120, the second pass
    // resizes to 120 and reads. Two more passes allow for growth in between; after that the
    // insufficient-buffer error goes out through Failed as EIO.
    for (int attempt = 0; attempt < 4; ++attempt) {
        descriptor->resize(needed);
        if (GetKernelObjectSecurity(HandleOf(fd), what, needed == 0 ? nullptr : descriptor->data(),
                                    needed, &needed)) {
            return 0;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            return Failed();
        }
    }
    return Failed();
}

int WindowsSystemCalls::SetSecurity(int fd, std::uint32_t what,
                                    const std::vector<std::byte>& descriptor) {
    // The API takes the descriptor as writable memory, but only reads it.
    std::vector<std::byte> copy = descriptor;
    return SetKernelObjectSecurity(HandleOf(fd), what, copy.data()) ? 0 : Failed();
}

int WindowsSystemCalls::ListStreams(int fd, std::vector<StreamEntry>* streams) {
    streams->clear();
    // Whole entries only: a list that does not fit is asked for again in a larger buffer.
    constexpr std::size_t kLargestList = std::size_t{64} << 20;
    // Starts at 512 words, 4 KiB, and doubles up to and including 64 MiB; a list that still does
    // not fit ends in ENOMEM. Entries are parsed only after a call succeeds, so a retry cannot add
    // one twice.
    for (std::size_t words = 512; words * sizeof(std::uint64_t) <= kLargestList; words *= 2) {
        std::vector<std::uint64_t> buffer(words); // aligned as the entries' 64-bit fields need
        const std::size_t bytes = words * sizeof(std::uint64_t);
        if (GetFileInformationByHandleEx(HandleOf(fd), FileStreamInfo, buffer.data(),
                                         static_cast<DWORD>(bytes))) {
            ParseStreams(reinterpret_cast<const std::byte*>(buffer.data()), bytes, streams);
            return 0;
        }
        if (GetLastError() == ERROR_HANDLE_EOF) {
            return 0; // no stream at all
        }
        // Only a buffer that is too small is worth another try. A file system without streams
        // leaves here, with the errno its refusal translates to.
        if (GetLastError() != ERROR_MORE_DATA) {
            return Failed();
        }
    }
    errno = ENOMEM;
    return -1;
}

int WindowsSystemCalls::RemoveFile(const std::wstring& path) {
    return DeleteFileW(path.c_str()) ? 0 : Failed();
}

int WindowsSystemCalls::ListFolder(int fd, std::vector<FolderRecord>* records) {
    records->clear();
    // Each call answers the entries that fit, and goes on from there; the first starts over.
    constexpr std::size_t kWords = 8 * 1024;
    std::vector<std::uint64_t> buffer(kWords); // aligned as the entries' 64-bit fields need
    const std::size_t bytes = kWords * sizeof(std::uint64_t);
    // The restart class makes the listing begin at the first entry even if this handle was listed
    // before.
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    for (;;) {
        if (!GetFileInformationByHandleEx(HandleOf(fd), kind, buffer.data(),
                                          static_cast<DWORD>(bytes))) {
            // The normal end of the listing, told by a failing call. Any other failure returns -1
            // with the entries gathered so far still in *records, so callers should not use them
            // then.
            if (GetLastError() == ERROR_NO_MORE_FILES) {
                return 0;
            }
            return Failed();
        }
        // Without this switch each call would start over and the loop would append the same first
        // entries forever.
        kind = FileIdBothDirectoryInfo;
        // The buffer is reused, so bytes of an earlier, longer answer may lie behind the current
        // one; the parser stops at the entry with offset 0 and does not reach them.
        ParseFolderRecords(reinterpret_cast<const std::byte*>(buffer.data()), bytes, records);
    }
}

int WindowsSystemCalls::CreateFolder(const std::wstring& path) {
    return CreateDirectoryW(path.c_str(), nullptr) ? 0 : Failed();
}

int WindowsSystemCalls::PathAttributes(const std::wstring& path, std::uint32_t* attributes) {
    const DWORD got = GetFileAttributesW(path.c_str());
    // On failure *attributes is not written.
    if (got == INVALID_FILE_ATTRIBUTES) {
        return Failed();
    }
    *attributes = got;
    return 0;
}

int WindowsSystemCalls::FullPath(const std::wstring& path, std::wstring* full) {
    const bool got = AskGrowing(
        [&](wchar_t* buffer, std::uint32_t room) {
            // The room is counted in characters. The result is the length without the terminator
            // when the path fits, the size needed with it when it does not, and 0 on failure.
            return GetFullPathNameW(path.c_str(), room, buffer, nullptr);
        },
        full);
    return got ? 0 : Failed();
}

int WindowsSystemCalls::FinalPath(int fd, std::wstring* final_path) {
    const bool got = AskGrowing(
        [&](wchar_t* buffer, std::uint32_t room) {
            // Answers sizes as GetFullPathNameW does, but takes the buffer before the room.
            // VOLUME_NAME_DOS asks for a path with a drive letter, so the call fails for a volume
            // that has none.
            return GetFinalPathNameByHandleW(HandleOf(fd), buffer, room,
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        },
        final_path);
    return got ? 0 : Failed();
}

} // namespace tarvel::files
