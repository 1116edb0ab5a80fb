// The file services over the Win32 API. Outputs are held by handles for their whole life, named
// by a rename of the open handle, and marked to vanish when closed until they are complete.

#include "files/file_access.h"

#include "files/replacement.h"
#include "files/system_calls.h"
#include "files/unique_fd.h"
#include "files/windows/api_path.h"
#include "files/windows/carried.h"
#include "files/windows/file_information.h"
#include "files/windows/output_paths.h"
#include "files/windows/wide_text.h"

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>
#include <windows.h>

namespace tarvel::files {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Permissions as Windows has them: a file is read-only or not.
mode_t ModeOf(const FileInformation& information) {
    return (information.attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
}

bool IsFolder(const FileInformation& information) {
    return (information.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsLink(const FileInformation& information) {
    return (information.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Opens path only to look at it: no right to read or write its bytes, which no sharing refuses.
// follow: a link is followed to what it leads to, else the link itself is opened.
UniqueFd OpenToLook(SystemCalls& calls, const std::wstring& path, bool follow) {
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    return UniqueFd(calls,
                    calls.OpenHandle(path, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING, flags));
}

bool IsMissing(int errno_value) {
    return errno_value == ENOENT || errno_value == ENOTDIR;
}

// The open file's identity, length and times, as the file looks now; false and errno when they
// cannot be had.
bool LookAt(SystemCalls& calls, int fd, FileInformation* information, FileStamp* stamp) {
    BasicInformation basic;
    if (calls.GetInformation(fd, information) != 0 || calls.GetBasicInformation(fd, &basic) != 0) {
        return false;
    }
    *stamp = StampOf(*information, basic);
    return true;
}

} // namespace

Result<InputFile> FileAccess::OpenRead(const std::string& path) {
    std::wstring api_path;
    if (!ToApiPath(*calls_, path, &api_path)) {
        return SystemError("open", path, errno);
    }
    // A folder opens too (backup semantics), so that it is refused as a folder, not as a file
    // that may not be read. Others may go on reading, writing and renaming it meanwhile.
    UniqueFd fd(*calls_,
                calls_->OpenHandle(api_path, GENERIC_READ, kShareAll, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN));
    if (!fd.valid()) {
        return SystemError("open", path, errno);
    }
    if (calls_->Kind(fd.get()) != HandleKind::kDisk) {
        return Error{"open", path, "not a regular file"};
    }
    FileInformation information;
    FileStamp stamp;
    if (!LookAt(*calls_, fd.get(), &information, &stamp)) {
        return SystemError("open", path, errno);
    }
    if (IsFolder(information)) {
        return SystemError("open", path, EISDIR);
    }
    // One byte beyond the end, for a reader's look-ahead.
    return InputFile(*calls_, std::move(fd), path, IdentityOf(information),
                     BufferFor(information.size + 1), information.size,
                     FileAttributes{.mode = ModeOf(information),
                                    .owner = 0,
                                    .group = 0,
                                    .links = information.links,
                                    .stamp = stamp,
                                    .times = {.accessed = information.accessed,
                                              .modified = information.modified}},
                     threads_);
}

Result<OutputFolder> FileAccess::OpenFolder(const std::string& path, FolderUse /*use*/) {
    std::wstring api_path;
    if (!ToApiPath(*calls_, path, &api_path)) {
        return SystemError("open", path, errno);
    }
    // Without FILE_SHARE_DELETE: while it is held, the folder cannot be renamed, removed or
    // swapped for another, so every output lands in the folder that was opened.
    UniqueFd fd(*calls_, calls_->OpenHandle(api_path, FILE_READ_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                                            FILE_FLAG_BACKUP_SEMANTICS));
    if (!fd.valid()) {
        return SystemError("open", path, errno);
    }
    FileInformation information;
    if (calls_->GetInformation(fd.get(), &information) != 0) {
        return SystemError("open", path, errno);
    }
    if (!IsFolder(information)) {
        return SystemError("open", path, ENOTDIR);
    }
    return OutputFolder(std::move(fd), path);
}

Result<OutputFolder> FileAccess::OpenSubfolder(const OutputFolder& base,
                                               const std::string& relative,
                                               const std::string& path) {
    std::string reached = base.path();
    if (!reached.ends_with('\\')) {
        reached.push_back('\\');
    }
    // Each step is made and entered under the one before, by its name added to where that one
    // stands: every step of the way stays held (without delete sharing, as OpenFolder holds
    // the base), so none can be renamed or swapped meanwhile and the path leads where it did.
    std::wstring parent_path;
    if (calls_->FinalPath(base.fd(), &parent_path) != 0) {
        return SystemError("open", base.path(), errno);
    }
    if (!parent_path.ends_with(L'\\')) {
        parent_path += L'\\';
    }
    std::vector<UniqueFd> held;
    std::size_t at = 0;
    while (at < relative.size()) {
        const std::size_t end = std::min(relative.find_first_of("\\/", at), relative.size());
        const std::string step = relative.substr(at, end - at);
        at = end + 1;
        if (step.empty()) {
            continue;
        }
        reached.append(step).push_back('\\');
        const std::wstring step_path = parent_path + Widened(step);
        parent_path = step_path + L'\\';
        if (calls_->CreateFolder(step_path) != 0 && errno != EEXIST) {
            return SystemError("make folder", reached, errno);
        }
        UniqueFd next(
            *calls_, calls_->OpenHandle(step_path, FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
        FileInformation information;
        if (!next.valid() || calls_->GetInformation(next.get(), &information) != 0) {
            return SystemError("open", reached, errno);
        }
        // The name itself is asked too: Wine opens a Unix link's target even when asked for the
        // link itself, and only the name's attributes show the link.
        std::uint32_t named = 0;
        if (calls_->PathAttributes(step_path, &named) != 0) {
            return SystemError("open", reached, errno);
        }
        const bool named_link = (named & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                                (information.attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
        if (IsNameLink(information.attributes, information.reparse_tag) || named_link) {
            return Error{"make folder", reached,
                         "a link (symbolic link or junction) stands where a folder must go; it is "
                         "not followed"};
        }
        if (!IsFolder(information)) {
            return Error{"make folder", reached, "a file stands where a folder must go"};
        }
        held.push_back(std::move(next));
    }
    if (held.empty()) {
        return Error{"open", path, "no folder below the output folder"};
    }
    return OutputFolder(std::move(held.back()), path);
}

Result<OutputSite> FileAccess::LookAtOutput(const OutputFolder& folder, const std::string& name,
                                            const std::string& path) {
    std::wstring api_path;
    if (!OutputPathIn(*calls_, folder, name, &api_path)) {
        return SystemError("look up", path, errno);
    }
    const UniqueFd there = OpenToLook(*calls_, api_path, false);
    if (!there.valid()) {
        if (IsMissing(errno)) {
            return OutputSite{};
        }
        return SystemError("look up", path, errno);
    }
    FileInformation information;
    if (calls_->GetInformation(there.get(), &information) != 0) {
        return SystemError("look up", path, errno);
    }
    if (IsLink(information)) {
        // A symbolic link or a junction: replaced by the output, never followed.
        const UniqueFd target = OpenToLook(*calls_, api_path, true);
        FileInformation target_information;
        if (!target.valid() || calls_->GetInformation(target.get(), &target_information) != 0) {
            return OutputSite{OutputSite::Kind::kLink, std::nullopt};
        }
        return OutputSite{OutputSite::Kind::kLink, IdentityOf(target_information)};
    }
    if (IsFolder(information)) {
        return SystemError("write", path, EISDIR);
    }
    if (calls_->Kind(there.get()) != HandleKind::kDisk) {
        return Error{"write", path, "it is a device, not a regular file; it is left as it is"};
    }
    // A read-only file is not replaced, as copy refuses to overwrite it.
    if ((information.attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return SystemError("create", path, EACCES);
    }
    return OutputSite{OutputSite::Kind::kFile, IdentityOf(information)};
}

Result<WholeOutput> FileAccess::CreateOutput(OutputFolder& folder, const std::string& name,
                                             const std::string& path, mode_t mode,
                                             std::int64_t expected_size, bool replacing,
                                             bool /*with_identity*/) {
    // The identity comes with the information the temporary is checked by, so it is always
    // known. Windows keeps one permission: an output without the write bit is made read-only.
    const bool read_only = (mode & 0200) == 0;
    const DWORD attributes = read_only ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
    UniqueFd fd;
    std::string hidden;
    for (int attempt = 0; !fd.valid() && attempt < kHiddenNameTries; ++attempt) {
        hidden = HiddenTemporaryName(name);
        std::wstring api_path;
        if (!OutputPathIn(*calls_, folder, hidden, &api_path)) {
            return SystemError("create", path, errno);
        }
        // DELETE: the open file is renamed, or marked to vanish, through this very handle. The
        // handle of a new read-only file still writes. WRITE_DAC and WRITE_OWNER: a copy that
        // replaces a file in place takes its security descriptor through it. Windows grants a
        // new file's maker what it asks for; a file system that will not is asked for less, and
        // only a copy in place then fails, when its descriptor cannot be given.
        constexpr DWORD kAccess = GENERIC_READ | GENERIC_WRITE | DELETE;
        fd = UniqueFd(*calls_, calls_->OpenHandle(api_path, kAccess | WRITE_DAC | WRITE_OWNER, 0,
                                                  CREATE_NEW, attributes));
        if (!fd.valid() && errno == EACCES) {
            fd =
                UniqueFd(*calls_, calls_->OpenHandle(api_path, kAccess, 0, CREATE_NEW, attributes));
        }
        if (!fd.valid() && errno != EEXIST) {
            return SystemError("create", path, errno);
        }
    }
    if (!fd.valid()) {
        return SystemError("create", path, EEXIST);
    }
    // Until it is complete the temporary goes when its handle does, also when the program is
    // killed. Windows refuses the mark on a read-only file: that one is removed by its name if
    // it is not finished.
    if (!read_only) {
        (void)calls_->SetDeleteOnClose(fd.get(), true);
    }
    FileInformation information;
    if (calls_->GetInformation(fd.get(), &information) != 0) {
        const int saved = errno;
        const bool marked = MarkForRemoval(*calls_, fd.get());
        (void)fd.Close();
        if (!marked) {
            RemoveTemporary(*calls_, folder, hidden);
        }
        return SystemError("create", path, saved);
    }
    OutputFile file(*calls_, std::move(fd), path, IdentityOf(information), BufferFor(expected_size),
                    threads_);
    return WholeOutput(*calls_, folder, name, std::move(hidden), replacing, std::move(file));
}

// The run then looks at each output's name before it creates the output, as into any folder.
bool FileAccess::FolderIsEmpty(const OutputFolder& /*folder*/) {
    return false;
}

std::size_t FileAccess::BufferFor(std::int64_t size) const {
    constexpr std::int64_t kSmallest = 4096;
    return std::min(static_cast<std::size_t>(std::max(size, kSmallest)), buffer_size_);
}

Result<std::string> FileAccess::Resolve(const std::string& path) {
    std::wstring api_path;
    if (!ToApiPath(*calls_, path, &api_path)) {
        return SystemError("look up", path, errno);
    }
    const UniqueFd fd = OpenToLook(*calls_, api_path, true);
    std::wstring final_path;
    if (!fd.valid() || calls_->FinalPath(fd.get(), &final_path) != 0) {
        return SystemError("look up", path, errno);
    }
    return FromApiPath(final_path);
}

Status FileAccess::CheckReplaceable(const InputFile& /*in*/, const OutputFolder& /*folder*/,
                                    const std::string& /*path*/) {
    // A read-only file is never replaced (LookAtOutput refuses it).
    return {};
}

Result<mode_t> FileAccess::KeepOwner(OutputFile& /*out*/, const FileAttributes& attributes) {
    // Windows files have no owner or group a user could give.
    return attributes.mode;
}

Status FileAccess::KeepAttributes(OutputFile& out, const InputFile& in, mode_t /*mode*/) {
    // The mode is the read-only attribute, which a replaced file never has.
    return KeepWhatTheFileCarries(*calls_, in, out);
}

Status FileAccess::KeepTimes(OutputFile& out, const InputFile& in) {
    if (calls_->SetTimes(out.fd(), in.attributes().times.accessed,
                         in.attributes().times.modified) != 0) {
        return SystemError("keep the times of", out.path(), errno);
    }
    return {};
}

Status FileAccess::ConfirmUnchanged(const InputFile& in, const OutputFolder& folder,
                                    const std::string& name, const std::string& path) {
    const FileStamp& then = in.attributes().stamp;
    const Error changed{"replace", path, "changed while being converted; left as it was"};
    FileInformation now;
    FileStamp stamp;
    if (!LookAt(*calls_, in.fd(), &now, &stamp)) {
        return SystemError("look again at", path, errno);
    }
    if (stamp != then) {
        return changed;
    }
    // A save that wrote a new file and renamed it over this one leaves the open file as it was:
    // the name tells.
    std::wstring api_path;
    if (!OutputPathIn(*calls_, folder, name, &api_path)) {
        return SystemError("look again at", path, errno);
    }
    const UniqueFd there = OpenToLook(*calls_, api_path, false);
    FileInformation named;
    if (!there.valid() || !LookAt(*calls_, there.get(), &named, &stamp)) {
        if (IsMissing(errno)) {
            return changed;
        }
        return SystemError("look again at", path, errno);
    }
    if (IdentityOf(named) != in.identity() || stamp != then) {
        return changed;
    }
    return {};
}

void FileAccess::SyncCopies(std::span<Replacement> group, std::span<Status> results) {
    // Windows has no sync of a whole volume an ordinary user may call: each copy's own.
    for (std::size_t i = 0; i < group.size(); ++i) {
        if (calls_->WriteBack(group[i].copy().file().fd()) != 0) {
            results[i] = SystemError("write to the disk", group[i].path(), errno);
        }
    }
}

void FileAccess::SyncFolders(std::span<Replacement> /*group*/, std::span<Status> /*results*/) {
    // NTFS writes a rename through its journal: there is no folder to flush.
}

Result<std::optional<FileIdentity>> FileAccess::Identity(const std::string& path) {
    std::wstring api_path;
    if (!ToApiPath(*calls_, path, &api_path)) {
        return SystemError("look up", path, errno);
    }
    const UniqueFd fd = OpenToLook(*calls_, api_path, true);
    if (!fd.valid()) {
        if (IsMissing(errno)) {
            return std::optional<FileIdentity>{};
        }
        return SystemError("look up", path, errno);
    }
    FileInformation information;
    if (calls_->GetInformation(fd.get(), &information) != 0) {
        return SystemError("look up", path, errno);
    }
    return std::optional<FileIdentity>{IdentityOf(information)};
}

bool FileAccess::FolderExists(const std::string& path) {
    std::wstring api_path;
    if (!ToApiPath(*calls_, path, &api_path)) {
        return false;
    }
    const UniqueFd fd = OpenToLook(*calls_, api_path, true);
    FileInformation information;
    return fd.valid() && calls_->GetInformation(fd.get(), &information) == 0 &&
           IsFolder(information);
}

} // namespace tarvel::files
