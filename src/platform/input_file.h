#pragma once
// A file open for binary reading, read through a large buffer: callers ask for the bytes at a
// position, however few, and the kernel sees reads of the whole buffer. Move-only; the destructor
// closes quietly, Close() reports what the kernel says.

#include "platform/file_identity.h"
#include "platform/result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <sys/types.h>

namespace tarvel::platform {

class SystemCalls;

class InputFile {
public:
    // size_at_open: the file's size when it was opened; reading stops there once the bytes
    // asked for are in, which spares a read that would only find the end. permissions: its
    // permission bits then (mode & 0777).
    InputFile(SystemCalls& calls, int fd, std::string path, FileIdentity identity,
              std::size_t buffer_size, std::int64_t size_at_open, mode_t permissions);
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // The n bytes at 0-based position pos, n at most buffer_size(). The view stays valid until
    // the next call. Fewer than n bytes in the file is an error: the file shrank under us.
    Result<std::span<const std::uint8_t>> ReadAt(std::int64_t pos, std::size_t n);

    Status Close();

    [[nodiscard]] const std::string& path() const { return path_; }
    [[nodiscard]] FileIdentity identity() const { return identity_; }
    [[nodiscard]] std::size_t buffer_size() const { return capacity_; }
    [[nodiscard]] mode_t permissions() const { return permissions_; }

private:
    Status Fill(std::int64_t pos, std::size_t n);

    SystemCalls* calls_;
    int fd_;
    std::string path_;
    FileIdentity identity_;
    std::size_t capacity_;
    std::int64_t size_at_open_;
    mode_t permissions_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::int64_t window_pos_ = 0; // file position of buffer_[0]
    std::size_t window_len_ = 0;  // valid bytes in buffer_
};

} // namespace tarvel::platform
