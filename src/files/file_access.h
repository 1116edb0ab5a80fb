#pragma once
// The file services of the converters and the run: length by path, opening for reading, creating
// empty, opening for reading and writing, identity, folder test and removal. Every call goes
// through the SystemCalls seam and reports a failure as an Error with the system's reason.

#include "files/file_identity.h"
#include "files/input_file.h"
#include "files/output_file.h"
#include "files/result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tarvel::files {

class SystemCalls;

class FileAccess {
public:
    // About 1 MiB: larger reads and writes gain nothing measurable, smaller ones cost time.
    static constexpr std::size_t kDefaultBufferSize = std::size_t{1} << 20;

    explicit FileAccess(SystemCalls& calls, std::size_t buffer_size = kDefaultBufferSize)
        : calls_(&calls), buffer_size_(buffer_size) {}

    Result<std::int64_t> Length(const std::string& path);

    // Refuses folders and other files that are not regular files, so that a pipe or a device
    // never blocks or floods a run. A small file gets a buffer no larger than it needs.
    Result<InputFile> OpenRead(const std::string& path);

    // Creates the file, or cuts an existing one to zero length, and closes it at once.
    Status Create(const std::string& path);

    // Creates the file empty if nothing is at path yet, and closes it at once. Answers whether
    // it did; false means something exists there, which is left as it was.
    Result<bool> CreateNew(const std::string& path);

    // expected_size, when known, keeps the buffer of a small output small.
    Result<OutputFile> OpenReadWrite(const std::string& path,
                                     std::optional<std::int64_t> expected_size = std::nullopt);

    // The identity of the file at path, or nothing when there is no file there.
    Result<std::optional<FileIdentity>> Identity(const std::string& path);

    bool FolderExists(const std::string& path);

    Status Remove(const std::string& path);

    [[nodiscard]] SystemCalls& calls() { return *calls_; }
    [[nodiscard]] std::size_t buffer_size() const { return buffer_size_; }

private:
    Status CloseCreated(int fd, const std::string& path);
    // The buffer for a file of size bytes: the full size for large files, just enough for small
    // ones (many small files must not each cost a large allocation).
    [[nodiscard]] std::size_t BufferFor(std::int64_t size) const;

    SystemCalls* calls_;
    std::size_t buffer_size_;
};

} // namespace tarvel::files
