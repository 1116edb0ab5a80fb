#pragma once
// The file services of the converters and the run: opening an input, holding an output folder
// open, looking at what stands at an output's name, creating an output that appears whole or not
// at all, identity and the folder test. Every call goes through the SystemCalls seam and
// reports a failure as an Error with the system's reason.

#include "files/file_identity.h"
#include "files/input_file.h"
#include "files/output_folder.h"
#include "files/result.h"
#include "files/whole_output.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

namespace tarvel::files {

class SystemCalls;

// What stands at an output's name before the output is written.
struct OutputSite {
    enum class Kind { kNothing, kFile, kLink };
    Kind kind = Kind::kNothing;
    // The file that replacing the name could harm: the file there, or the one a link there leads
    // to; nothing for a dangling link or a free name.
    std::optional<FileIdentity> identity;
};

class FileAccess {
public:
    // About 1 MiB: larger reads and writes gain nothing measurable, smaller ones cost time.
    static constexpr std::size_t kDefaultBufferSize = std::size_t{1} << 20;

    // The least a buffer holds, whatever is asked for: a reader may look at a file's first four
    // bytes at once, and at a 32-bit unit together with the one after it.
    static constexpr std::size_t kSmallestBufferSize = 8;

    explicit FileAccess(SystemCalls& calls, std::size_t buffer_size = kDefaultBufferSize)
        : calls_(&calls), buffer_size_(std::max(buffer_size, kSmallestBufferSize)) {}

    // Refuses folders and other files that are not regular files, so that a pipe or a device
    // never blocks or floods a run, and a file whose size reads as 0 but that holds bytes (as in
    // /proc and /sys), which would otherwise pass for empty. The length is the open file's. A
    // small file gets a buffer no larger than it needs.
    Result<InputFile> OpenRead(const std::string& path);

    // path names a folder; relative to the working folder when it is not absolute.
    Result<OutputFolder> OpenFolder(const std::string& path);

    // What stands at name in folder (path: the same, as the user knows it, for messages). A
    // regular file the user may not write is refused, as cp refuses it, and so is anything that
    // is neither a regular file nor a symbolic link: a folder, a device, a pipe, a socket.
    Result<OutputSite> LookAtOutput(const OutputFolder& folder, const std::string& name,
                                    const std::string& path);

    // A temporary for the output at name in folder, with the permission bits mode (less the
    // umask, as for any new file). replacing: something stands at name (see LookAtOutput).
    // expected_size keeps the buffer of a small output small. with_identity: the file's identity
    // is looked up (one call more); without it, WholeOutput::identity() is not known.
    Result<WholeOutput> CreateOutput(OutputFolder& folder, const std::string& name,
                                     const std::string& path, mode_t mode,
                                     std::int64_t expected_size, bool replacing,
                                     bool with_identity = true);

    // path with the symbolic links at its end followed: where a file replaced in place really
    // stands, its folder and its name. On Linux relative where path is; ELOOP after 40 links.
    Result<std::string> Resolve(const std::string& path);

    // Gives the temporary that replaces a file in place the file's owner and group, where the
    // user may (a user can give a file only a group of its own, and no other owner), and then
    // its mode, set-user-ID and set-group-ID only when the owner and group were kept.
    Status KeepAttributes(OutputFile& out, const FileAttributes& attributes);

    // The identity of the file at path, or nothing when there is no file there.
    Result<std::optional<FileIdentity>> Identity(const std::string& path);

    bool FolderExists(const std::string& path);

    // Whether the folder holds nothing; false when that cannot be told. (Read past the seam:
    // no test needs to make it fail.)
    bool FolderIsEmpty(const OutputFolder& folder);

    [[nodiscard]] SystemCalls& calls() { return *calls_; }
    [[nodiscard]] std::size_t buffer_size() const { return buffer_size_; }

private:
    // The buffer for a file of size bytes: the full size for large files, just enough for small
    // ones (many small files must not each cost a large allocation).
    [[nodiscard]] std::size_t BufferFor(std::int64_t size) const;

    SystemCalls* calls_;
    std::size_t buffer_size_;
};

} // namespace tarvel::files
