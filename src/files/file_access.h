#pragma once
// The file services of the converters and the run: opening an input, holding an output folder
// open, looking at what stands at an output's name, creating an output that appears whole or not
// at all, identity and the folder test. Every call goes through the SystemCalls seam and
// reports a failure as an Error with the system's reason.

#include "files/file_identity.h"
#include "files/input_file.h"
#include "files/one_processor.h"
#include "files/output_folder.h"
#include "files/result.h"
#include "files/whole_output.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <sys/types.h>

namespace tarvel::files {

class Replacement;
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

    // threads: whether the files opened here read ahead and write behind on one processor too.
    explicit FileAccess(SystemCalls& calls, std::size_t buffer_size = kDefaultBufferSize,
                        FileThreads threads = FileThreads::kUnlessOneProcessor)
        : calls_(&calls), buffer_size_(std::max(buffer_size, kSmallestBufferSize)),
          threads_(threads) {}

    // Refuses folders and other files that are not regular files, so that a pipe or a device
    // never blocks or floods a run, and a file whose size reads as 0 but that holds bytes (as in
    // /proc and /sys), which would otherwise pass for empty. The length is the open file's. A
    // small file gets a buffer no larger than it needs.
    Result<InputFile> OpenRead(const std::string& path);

    // What a folder is opened for: outputs only, or files replaced in place, whose folder is
    // also looked at (its flags) and made durable after a rename, where the user may read it.
    enum class FolderUse { kOutputs, kInPlace };

    // path names a folder; relative to the working folder when it is not absolute.
    Result<OutputFolder> OpenFolder(const std::string& path, FolderUse use = FolderUse::kOutputs);

    // The folder at relative under base, for the copies of a folder tree: each step is made
    // where it is missing and entered relative to the one before, never through a symbolic link;
    // a file or link where a folder must go fails with that reason. path: the folder as the user
    // knows it, for messages. On Windows a reparse point that stands for another name (a symbolic
    // link, a junction) is such a link. The folder is fresh (see OutputFolder) when the run made
    // it or base is.
    Result<OutputFolder> OpenSubfolder(const OutputFolder& base, const std::string& relative,
                                       const std::string& path);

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

    // In place, before a copy is made: a file that is append-only or immutable, or stands in a
    // folder that is, cannot be replaced; it is refused before its copy could be left behind.
    Status CheckReplaceable(const InputFile& in, const OutputFolder& folder,
                            const std::string& path);

    // Gives the temporary that replaces a file in place the file's owner and group, before its
    // bytes are written. Where they cannot be given (a user can give a file only a group of its
    // own, and no other owner) and the mode lets the group or others at the file, it is refused:
    // the copy would open it to a group it was not meant for. Answers the mode the copy gets
    // after its last write (see KeepAttributes): set-user-ID only where the owner was kept,
    // set-group-ID only where the group was.
    Result<mode_t> KeepOwner(OutputFile& out, const FileAttributes& attributes);

    // After the copy's last write (a write clears set-ID bits): the file's extended attributes
    // (its access control list among them, set explicitly, so that the folder's default one
    // never stands in for it) and then mode. An ACL or user attribute that cannot be kept
    // refuses the file; one of a namespace the user may not set (security, trusted) is left.
    Status KeepAttributes(OutputFile& out, const InputFile& in, mode_t mode);

    // After the copy's last write and before it gets its name (a write would set its times
    // anew): the input's modification and access times as they were when it was opened.
    Status KeepTimes(OutputFile& out, const InputFile& in);

    // Right before a copy replaces its file: the file, as its open descriptor and its name
    // (name in folder) show it now, must be the one that was read, with the length and times it
    // had then. Any difference means another program wrote or replaced it meanwhile, and its
    // work must not be overwritten: refused, "changed while being converted; left as it was".
    Status ConfirmUnchanged(const InputFile& in, const OutputFolder& folder,
                            const std::string& name, const std::string& path);

    // Makes the copies of a group durable before they replace their files; a copy that could
    // not be written to the disk gets its failure in results (one per replacement, in order).
    void SyncCopies(std::span<Replacement> group, std::span<Status> results);
    // After the renames: the folders that took them, so that the new names are durable too. A
    // failure is noted for each replacement in that folder that had succeeded.
    void SyncFolders(std::span<Replacement> group, std::span<Status> results);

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
    FileThreads threads_;
};

} // namespace tarvel::files
