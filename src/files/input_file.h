#pragma once
// A file open for binary reading, read through a large buffer: callers ask for the bytes at a
// position, however few, and the kernel sees reads of the whole buffer. A large file can be read
// ahead on a thread of its own while its owner works (or read here, when no thread can be
// started). Move-only; the destructor closes quietly, Close() reports what the kernel says.

#include "files/file_identity.h"
#include "files/one_processor.h"
#include "files/page_matched_buffer.h"
#include "files/result.h"
#include "files/unique_fd.h"
#include "files/while_waiting.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <sys/types.h>
#ifdef _WIN32
#include "files/windows/owner_types.h"
#endif
#include <utility>

namespace tarvel::files {

class ReadAhead;
class SystemCalls;

// What tells that a file was written to since it was looked at: its length, the time of its last
// write and the time of its last change of any kind, to the nanosecond where the system keeps it.
struct FileStamp {
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The times a copy keeps when asked to (--keep-date), as the open file showed them before a byte
// was read, which may change the access time: nanoseconds since 1970 (on Windows FILETIME's
// 100-nanosecond ticks since 1601, as the system keeps them).
struct FileTimes {
    std::int64_t accessed = 0;
    std::int64_t modified = 0;
};

// What a file replaced in place must keep, and what tells whether it may be replaced, as the
// open file showed them.
struct FileAttributes {
    mode_t mode = 0; // the permission bits with set-user-ID, set-group-ID and sticky (07777)
    uid_t owner = 0;
    gid_t group = 0;
    std::uint64_t links = 1; // hard links
    FileStamp stamp;
    FileTimes times;
};

class InputFile {
public:
    // size_at_open: the file's size when it was opened; reading stops there once the bytes
    // asked for are in, which spares a read that would only find the end. attributes: its
    // attributes then. threads: whether StartReadAhead may start a thread on one processor.
    InputFile(SystemCalls& calls, UniqueFd fd, std::string path, FileIdentity identity,
              std::size_t buffer_size, std::int64_t size_at_open, FileAttributes attributes,
              FileThreads threads);
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // The n bytes at 0-based position pos, n at most buffer_size(). The view stays valid until
    // the next call. Fewer than n bytes in the file is an error: the file shrank under us.
    Result<std::span<const std::uint8_t>> ReadAt(std::int64_t pos, std::size_t n);

    // From here on the file is read front to back on a thread of its own, in slots of stride
    // bytes plus overlap, for a caller that then asks for blocks in order, each within one slot
    // (a block and its look-ahead). Other requests are still answered, by reading them here.
    // A file no larger than one slot is read here as before: a thread would only cost time. So
    // is a file whose thread or slots cannot be had, and one whose threads do not run (see
    // FileThreadsRun): reading ahead is a speed-up only.
    void StartReadAhead(std::size_t stride, std::size_t overlap);

    // Runs every few milliseconds while ReadAt waits for the reading ahead; set before
    // StartReadAhead.
    void SetWhileWaiting(WhileWaiting while_waiting) { while_waiting_ = std::move(while_waiting); }

    Status Close();

    [[nodiscard]] const std::string& path() const { return path_; }
    // The file's length when it was opened, as the open descriptor tells it.
    [[nodiscard]] std::int64_t size() const { return size_at_open_; }
    [[nodiscard]] FileIdentity identity() const { return identity_; }
    [[nodiscard]] std::size_t buffer_size() const { return capacity_; }
    // The permission bits (mode & 0777).
    [[nodiscard]] mode_t permissions() const { return attributes_.mode & 0777; }
    [[nodiscard]] const FileAttributes& attributes() const { return attributes_; }
    // For a look at the open file itself (its attributes, whether it changed); -1 once closed.
    [[nodiscard]] int fd() const { return fd_.get(); }

private:
    Status Fill(std::int64_t pos, std::size_t n);

    SystemCalls* calls_;
    UniqueFd fd_;
    std::string path_;
    FileIdentity identity_;
    std::size_t capacity_;
    std::int64_t size_at_open_;
    FileAttributes attributes_;
    FileThreads threads_;
    PageMatchedBuffer buffer_;
    WhileWaiting while_waiting_;
    std::unique_ptr<ReadAhead> ahead_;
    std::int64_t window_pos_ = 0; // file position of the first byte held
    std::size_t window_len_ = 0;  // bytes held, from buffer_.At(window_pos_) on
};

} // namespace tarvel::files
