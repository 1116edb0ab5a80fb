#include "files/file_access.h"

#include "files/retry.h"
#include "files/system_calls.h"
#include "files/unique_fd.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace tarvel::files {
namespace {

FileIdentity IdentityOf(const struct stat& status) {
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino)};
}

// "a device", for the message that refuses to write into one.
const char* KindOf(mode_t mode) {
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    if (S_ISFIFO(mode)) {
        return "a named pipe";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "a special file";
}

// Removes a hidden temporary's name unless the temporary was handed on.
class HiddenNameGuard {
public:
    HiddenNameGuard(SystemCalls& calls, int dir_fd, std::string name)
        : calls_(calls), dir_fd_(dir_fd), name_(std::move(name)) {}
    HiddenNameGuard(const HiddenNameGuard&) = delete;
    HiddenNameGuard& operator=(const HiddenNameGuard&) = delete;
    ~HiddenNameGuard() {
        if (!name_.empty()) {
            calls_.Unlinkat(dir_fd_, name_.c_str(), 0);
        }
    }
    std::string Release() { return std::exchange(name_, {}); }

private:
    SystemCalls& calls_;
    int dir_fd_;
    std::string name_;
};

} // namespace

Result<InputFile> FileAccess::OpenRead(const std::string& path) {
    // O_NONBLOCK keeps a named pipe from blocking the open; regular files ignore it.
    UniqueFd fd(*calls_, RetryInterrupted([&] {
        return calls_->Open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
    }));
    if (!fd.valid()) {
        return SystemError("open", path, errno);
    }
    struct stat status {};
    if (calls_->Fstat(fd.get(), &status) != 0) {
        return SystemError("open", path, errno);
    }
    if (!S_ISREG(status.st_mode)) {
        if (S_ISDIR(status.st_mode)) {
            return SystemError("open", path, EISDIR);
        }
        return Error{"open", path, "not a regular file"};
    }
    if (status.st_size == 0) {
        // Files of /proc and /sys say 0 whatever they hold: one byte tells them from empty ones.
        char probe = 0;
        const ssize_t got = RetryInterrupted([&] { return calls_->Pread(fd.get(), &probe, 1, 0); });
        if (got < 0) {
            return SystemError("read", path, errno);
        }
        if (got > 0) {
            return Error{"read", path,
                         "its size reads as 0 although it holds bytes (a file of /proc or /sys?); "
                         "copy it to an ordinary file first"};
        }
    }
    // One byte beyond the end, for a reader's look-ahead.
    return InputFile(*calls_, std::move(fd), path, IdentityOf(status),
                     BufferFor(status.st_size + 1), static_cast<std::int64_t>(status.st_size),
                     FileAttributes{.mode = status.st_mode & 07777,
                                    .owner = status.st_uid,
                                    .group = status.st_gid,
                                    .links = static_cast<std::uint64_t>(status.st_nlink)});
}

Result<OutputFolder> FileAccess::OpenFolder(const std::string& path) {
    // O_PATH: a folder the user may write and enter but not list still takes outputs.
    UniqueFd fd(*calls_, RetryInterrupted([&] {
        return calls_->Open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    }));
    if (!fd.valid()) {
        return SystemError("open", path, errno);
    }
    return OutputFolder(std::move(fd), path);
}

Result<OutputSite> FileAccess::LookAtOutput(const OutputFolder& folder, const std::string& name,
                                            const std::string& path) {
    struct stat status {};
    if (calls_->Fstatat(folder.fd(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            return OutputSite{};
        }
        return SystemError("look up", path, errno);
    }
    if (S_ISLNK(status.st_mode)) {
        struct stat target {};
        if (calls_->Fstatat(folder.fd(), name.c_str(), &target, 0) != 0) {
            return OutputSite{OutputSite::Kind::kLink, std::nullopt};
        }
        return OutputSite{OutputSite::Kind::kLink, IdentityOf(target)};
    }
    if (S_ISDIR(status.st_mode)) {
        return SystemError("write", path, EISDIR);
    }
    if (!S_ISREG(status.st_mode)) {
        return Error{"write", path,
                     std::string("it is ") + KindOf(status.st_mode) +
                         ", not a regular file; it is left as it is"};
    }
    // The rename could replace a file the user may not write; it is refused, as cp refuses it.
    if (calls_->Faccessat(folder.fd(), name.c_str(), W_OK, AT_EACCESS) != 0) {
        return SystemError("create", path, errno);
    }
    return OutputSite{OutputSite::Kind::kFile, IdentityOf(status)};
}

Result<WholeOutput> FileAccess::CreateOutput(OutputFolder& folder, const std::string& name,
                                             const std::string& path, mode_t mode,
                                             std::int64_t expected_size, bool replacing,
                                             bool with_identity) {
    UniqueFd fd;
    std::string hidden;
    if (folder.unnamed() != OutputFolder::Unnamed::kUnavailable) {
        fd = UniqueFd(*calls_, RetryInterrupted([&] {
            return calls_->Openat(folder.fd(), ".", O_RDWR | O_TMPFILE | O_CLOEXEC, mode);
        }));
        // A file system without unnamed files, or a kernel from before them.
        if (!fd.valid() && errno != EOPNOTSUPP && errno != EISDIR) {
            return SystemError("create", path, errno);
        }
        folder.set_unnamed(fd.valid() ? OutputFolder::Unnamed::kWorks
                                      : OutputFolder::Unnamed::kUnavailable);
    }
    for (int attempt = 0; !fd.valid() && attempt < kHiddenNameTries; ++attempt) {
        hidden = HiddenTemporaryName(name);
        fd = UniqueFd(*calls_, RetryInterrupted([&] {
            return calls_->Openat(folder.fd(), hidden.c_str(),
                                  O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        }));
        if (!fd.valid() && errno != EEXIST) {
            return SystemError("create", path, errno);
        }
    }
    if (!fd.valid()) {
        return SystemError("create", path, EEXIST);
    }
    HiddenNameGuard guard(*calls_, folder.fd(), hidden);
    struct stat status {};
    if (with_identity && calls_->Fstat(fd.get(), &status) != 0) {
        return SystemError("create", path, errno);
    }
    OutputFile file(*calls_, std::move(fd), path, IdentityOf(status), BufferFor(expected_size));
    return WholeOutput(*calls_, folder, name, guard.Release(), replacing, std::move(file));
}

std::size_t FileAccess::BufferFor(std::int64_t size) const {
    constexpr std::int64_t kSmallest = 4096;
    return std::min(static_cast<std::size_t>(std::max(size, kSmallest)), buffer_size_);
}

// The links at the end of path are followed one by one, each relative to the folder it stands
// in, as the kernel follows them: a relative path stays relative, so that it works in a working
// folder of any depth (an absolute path of more than PATH_MAX bytes opens nothing). The folders
// on the way are left to the kernel, which reaches the same folder through them.
Result<std::string> FileAccess::Resolve(const std::string& path) {
    // Linux's own limit: a lookup that meets more links fails with ELOOP.
    constexpr int kMostLinks = 40;
    std::string at = path;
    std::string target(PATH_MAX, '\0');
    for (int links = 0;; ++links) {
        ssize_t got = 0;
        while ((got = calls_->Readlinkat(AT_FDCWD, at.c_str(), target.data(), target.size())) >=
               static_cast<ssize_t>(target.size())) {
            target.resize(2 * target.size()); // cut short: a longer link than the system makes
        }
        if (got < 0) {
            if (errno == EINVAL) {
                return at; // no link: the file stands here
            }
            return SystemError("look up", path, errno);
        }
        if (links == kMostLinks) {
            return SystemError("look up", path, ELOOP);
        }
        if (got == 0) {
            return SystemError("look up", path, ENOENT); // an empty link leads nowhere
        }
        const std::string_view link(target.data(), static_cast<std::size_t>(got));
        if (link.starts_with('/')) {
            at = link;
            continue;
        }
        const std::size_t cut = at.rfind('/');
        at.resize(cut == std::string::npos ? 0 : cut + 1); // the link's folder, "" for a bare name
        at += link;
    }
}

Status FileAccess::KeepAttributes(OutputFile& out, const FileAttributes& attributes) {
    constexpr mode_t kSetIds = S_ISUID | S_ISGID;
    mode_t mode = attributes.mode;
    if (calls_->Fchown(out.fd(), attributes.owner, attributes.group) != 0) {
        if (errno != EPERM) {
            return SystemError("keep the owner of", out.path(), errno);
        }
        // Not allowed: the user's own group and owner stay, and so no set-ID bit may make the
        // new file run as someone it was not meant to.
        mode &= ~kSetIds;
        if (calls_->Fchown(out.fd(), static_cast<uid_t>(-1), attributes.group) != 0 &&
            errno != EPERM) {
            return SystemError("keep the group of", out.path(), errno);
        }
    }
    // After the owner: a change of owner clears the set-ID bits.
    if (calls_->Fchmod(out.fd(), mode) != 0) {
        return SystemError("keep the mode of", out.path(), errno);
    }
    return {};
}

Result<std::optional<FileIdentity>> FileAccess::Identity(const std::string& path) {
    struct stat status {};
    if (calls_->Stat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) {
            return std::optional<FileIdentity>{};
        }
        return SystemError("look up", path, errno);
    }
    return std::optional<FileIdentity>{IdentityOf(status)};
}

bool FileAccess::FolderExists(const std::string& path) {
    struct stat status {};
    return calls_->Stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool FileAccess::FolderIsEmpty(const OutputFolder& folder) {
    std::error_code failed;
    const std::filesystem::directory_iterator first("/proc/self/fd/" + std::to_string(folder.fd()),
                                                    failed);
    return !failed && first == std::filesystem::directory_iterator{};
}

} // namespace tarvel::files
