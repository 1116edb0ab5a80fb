#pragma once
// The one seam through which every file system call of the program passes on Windows, so that a
// test can make any of them fail (a full disk, a refused rename, a short write) without touching
// the disk. The calls keep the conventions of the POSIX seam: -1 and errno on failure, the
// system's error code translated to its errno (ERROR_ACCESS_DENIED is EACCES, ...). An open file
// is its handle's number: Windows' handles fit in 32 bits, and -1 is INVALID_HANDLE_VALUE. Paths
// are UTF-16, as the wide API takes them. WindowsSystemCalls forwards to Win32.

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tarvel::files {

// What GetFileInformationByHandle tells of an open file.
struct FileInformation {
    std::uint32_t attributes = 0; // FILE_ATTRIBUTE_*
    std::uint32_t volume = 0;     // the volume's serial number
    std::uint64_t index = 0;      // the file's number on its volume
    std::int64_t size = 0;
    std::uint32_t links = 1;
    // The times of the last access and the last write, in FILETIME's 100-nanosecond ticks.
    std::int64_t accessed = 0;
    std::int64_t modified = 0;
    // IO_REPARSE_TAG_*, for a reparse point (FILE_ATTRIBUTE_REPARSE_POINT); 0 when not told.
    std::uint32_t reparse_tag = 0;
};

// What FileBasicInfo tells of an open file: its FILE_ATTRIBUTE_* and its times, in the system's
// ticks (100 nanoseconds since 1601). A time of 0 is one the file system does not keep.
struct BasicInformation {
    std::uint32_t attributes = 0;
    std::int64_t created = 0;
    std::int64_t written = 0; // the last write of its data
    std::int64_t changed = 0; // the last change of any kind: data, attributes, names, security
};

// One named data stream of a file: its name as the system spells it (":name:$DATA"), which
// follows the file's own name to open it, and its length.
struct StreamEntry {
    std::wstring name;
    std::int64_t size = 0;
};

// One entry of a folder's listing (FileIdBothDirectoryInfo): its name, FILE_ATTRIBUTE_*, and for
// a reparse point its IO_REPARSE_TAG_* (0 when the file system does not tell).
struct FolderRecord {
    std::wstring name;
    std::uint32_t attributes = 0;
    std::uint32_t reparse_tag = 0;
};

// What GetFileType tells of an open handle.
enum class HandleKind { kDisk, kCharacter, kPipe, kUnknown };

class SystemCalls {
public:
    virtual ~SystemCalls() = default;

    // CreateFileW with these access rights, sharing, disposition and flags and attributes.
    virtual int OpenHandle(const std::wstring& path, std::uint32_t access, std::uint32_t share,
                           std::uint32_t disposition, std::uint32_t flags) = 0;
    virtual int Close(int fd) = 0;
    // ReadFile and WriteFile at a 64-bit position.
    virtual ssize_t Pread(int fd, void* buffer, std::size_t count, off_t offset) = 0;
    virtual ssize_t Pwrite(int fd, const void* buffer, std::size_t count, off_t offset) = 0;
    // For a stream (standard input and output of the filter), which has no positions; a pipe
    // whose writer has gone reads as its end.
    virtual ssize_t Read(int fd, void* buffer, std::size_t count) = 0;
    virtual ssize_t Write(int fd, const void* buffer, std::size_t count) = 0;
    // A pipe's size is chosen by whoever made it on Windows: this always fails.
    virtual int SetPipeSize(int fd, int bytes) = 0;
    virtual int GetInformation(int fd, FileInformation* information) = 0;
    virtual HandleKind Kind(int fd) = 0;
    // Marks the open file to be removed when its last handle closes, or takes the mark away
    // (SetFileInformationByHandle, FileDispositionInfo).
    virtual int SetDeleteOnClose(int fd, bool remove) = 0;
    // Gives the open file the name new_path (SetFileInformationByHandle, FileRenameInfo),
    // replacing what stands there when replace is set.
    virtual int RenameTo(int fd, const std::wstring& new_path, bool replace) = 0;
    // The open file's FILE_ATTRIBUTE_* (SetFileInformationByHandle, FileBasicInfo).
    virtual int SetAttributes(int fd, std::uint32_t attributes) = 0;
    // The open file's times of the last access and the last write, in FILETIME's ticks
    // (SetFileTime; its time of creation stays).
    virtual int SetTimes(int fd, std::int64_t accessed, std::int64_t modified) = 0;
    // Writes the file's data to the disk (FlushFileBuffers).
    virtual int WriteBack(int fd) = 0;
    // GetFileInformationByHandleEx, FileBasicInfo.
    virtual int GetBasicInformation(int fd, BasicInformation* basic) = 0;
    // SetFileInformationByHandle, FileBasicInfo: a time of 0 stays as it is, and so do the
    // attributes when they are 0.
    virtual int SetBasicInformation(int fd, const BasicInformation& basic) = 0;
    // GetKernelObjectSecurity: the parts `what` (OWNER_SECURITY_INFORMATION, ...) of the open
    // file's security descriptor, self-relative, as bytes.
    virtual int GetSecurity(int fd, std::uint32_t what, std::vector<std::byte>* descriptor) = 0;
    // SetKernelObjectSecurity: those parts of descriptor become the open file's, as they are
    // (nothing inherited is worked out again).
    virtual int SetSecurity(int fd, std::uint32_t what,
                            const std::vector<std::byte>& descriptor) = 0;
    // The open file's named data streams (GetFileInformationByHandleEx, FileStreamInfo), its
    // unnamed one left out. A file system without streams fails with EOPNOTSUPP or EINVAL.
    virtual int ListStreams(int fd, std::vector<StreamEntry>* streams) = 0;
    virtual int RemoveFile(const std::wstring& path) = 0;
    // The entries of the open folder (opened with FILE_LIST_DIRECTORY) but "." and "..", in the
    // order the file system keeps (GetFileInformationByHandleEx, FileIdBothDirectoryInfo).
    virtual int ListFolder(int fd, std::vector<FolderRecord>* records) = 0;
    // CreateDirectoryW; EEXIST when anything stands at path.
    virtual int CreateFolder(const std::wstring& path) = 0;
    // GetFileAttributesW: the FILE_ATTRIBUTE_* of what stands at path itself, a link not
    // followed.
    virtual int PathAttributes(const std::wstring& path, std::uint32_t* attributes) = 0;
    // GetFullPathNameW: path made absolute, relative to the working folder.
    virtual int FullPath(const std::wstring& path, std::wstring* full) = 0;
    // GetFinalPathNameByHandleW: where the open file stands, every link resolved ("\\?\C:\...").
    virtual int FinalPath(int fd, std::wstring* final_path) = 0;
};

class WindowsSystemCalls final : public SystemCalls {
public:
    int OpenHandle(const std::wstring& path, std::uint32_t access, std::uint32_t share,
                   std::uint32_t disposition, std::uint32_t flags) override;
    int Close(int fd) override;
    ssize_t Pread(int fd, void* buffer, std::size_t count, off_t offset) override;
    ssize_t Pwrite(int fd, const void* buffer, std::size_t count, off_t offset) override;
    ssize_t Read(int fd, void* buffer, std::size_t count) override;
    ssize_t Write(int fd, const void* buffer, std::size_t count) override;
    int SetPipeSize(int fd, int bytes) override;
    int GetInformation(int fd, FileInformation* information) override;
    HandleKind Kind(int fd) override;
    int SetDeleteOnClose(int fd, bool remove) override;
    int RenameTo(int fd, const std::wstring& new_path, bool replace) override;
    int SetAttributes(int fd, std::uint32_t attributes) override;
    int SetTimes(int fd, std::int64_t accessed, std::int64_t modified) override;
    int WriteBack(int fd) override;
    int GetBasicInformation(int fd, BasicInformation* basic) override;
    int SetBasicInformation(int fd, const BasicInformation& basic) override;
    int GetSecurity(int fd, std::uint32_t what, std::vector<std::byte>* descriptor) override;
    int SetSecurity(int fd, std::uint32_t what, const std::vector<std::byte>& descriptor) override;
    int ListStreams(int fd, std::vector<StreamEntry>* streams) override;
    int RemoveFile(const std::wstring& path) override;
    int ListFolder(int fd, std::vector<FolderRecord>* records) override;
    int CreateFolder(const std::wstring& path) override;
    int PathAttributes(const std::wstring& path, std::uint32_t* attributes) override;
    int FullPath(const std::wstring& path, std::wstring* full) override;
    int FinalPath(int fd, std::wstring* final_path) override;
};

// The errno that stands for a Win32 error code (EIO for one without a closer match).
[[nodiscard]] int ErrnoOfWin32Error(std::uint32_t error);

} // namespace tarvel::files
