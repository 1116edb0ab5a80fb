#include "files/file_access.h"

#include "files/replacement.h"
#include "files/retry.h"
#include "files/system_calls.h"
#include "files/unique_fd.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tarvel::files {
namespace {

FileIdentity IdentityOf(const struct stat& status) {
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino)};
}

std::int64_t Nanoseconds(const struct timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

struct timespec TimeOf(std::int64_t nanoseconds) {
    constexpr std::int64_t kPerSecond = 1'000'000'000;
    // Rounded down, so that a time before 1970 keeps a fraction from 0 on, as timespec has it.
    std::int64_t seconds = nanoseconds / kPerSecond;
    std::int64_t rest = nanoseconds % kPerSecond;
    if (rest < 0) {
        rest += kPerSecond;
        --seconds;
    }
    struct timespec time {};
    time.tv_sec = static_cast<time_t>(seconds);
    time.tv_nsec = static_cast<long>(rest);
    return time;
}

FileStamp StampOf(const struct stat& status) {
    return FileStamp{static_cast<std::int64_t>(status.st_size), Nanoseconds(status.st_mtim),
                     Nanoseconds(status.st_ctim)};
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
                                    .links = static_cast<std::uint64_t>(status.st_nlink),
                                    .stamp = StampOf(status),
                                    .times = {.accessed = Nanoseconds(status.st_atim),
                                              .modified = Nanoseconds(status.st_mtim)}},
                     threads_);
}

Result<OutputFolder> FileAccess::OpenFolder(const std::string& path, FolderUse use) {
    if (use == FolderUse::kInPlace) {
        UniqueFd fd(*calls_, RetryInterrupted([&] {
            return calls_->Open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
        }));
        if (fd.valid()) {
            return OutputFolder(std::move(fd), path, true);
        }
        if (errno != EACCES) {
            return SystemError("open", path, errno);
        }
    }
    // O_PATH: a folder the user may write and enter but not list still takes outputs.
    UniqueFd fd(*calls_, RetryInterrupted([&] {
        return calls_->Open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    }));
    if (!fd.valid()) {
        return SystemError("open", path, errno);
    }
    return OutputFolder(std::move(fd), path);
}

Result<OutputFolder> FileAccess::OpenSubfolder(const OutputFolder& base,
                                               const std::string& relative,
                                               const std::string& path) {
    // A copy's folder takes the mode a new folder gets (0777 less the umask), as cp -r gives
    // one it makes without -p.
    constexpr mode_t kFolderMode = 0777;
    constexpr int kEnter = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    UniqueFd fd;
    std::string reached = base.path();
    std::size_t at = 0;
    bool made = false;
    while (at < relative.size()) {
        const std::size_t end = std::min(relative.find('/', at), relative.size());
        const std::string step = relative.substr(at, end - at);
        at = end + 1;
        if (step.empty()) {
            continue;
        }
        reached.append(step).push_back('/');
        const int parent = fd.valid() ? fd.get() : base.fd();
        const auto enter = [&] {
            return UniqueFd(*calls_, RetryInterrupted([&] {
                return calls_->Openat(parent, step.c_str(), kEnter, 0);
            }));
        };
        // Entered first and made only where missing: in a tree, most folders are entered far
        // more often than made.
        UniqueFd next = enter();
        made = false;
        if (!next.valid() && errno == ENOENT) {
            made = calls_->Mkdirat(parent, step.c_str(), kFolderMode) == 0;
            if (!made && errno != EEXIST) {
                return SystemError("make folder", reached, errno);
            }
            next = enter();
        }
        if (!next.valid()) {
            const int failed = errno;
            struct stat status {};
            if (calls_->Fstatat(parent, step.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                !S_ISDIR(status.st_mode)) {
                return Error{"make folder", reached,
                             S_ISLNK(status.st_mode)
                                 ? "a symbolic link stands where a folder must go; it is not "
                                   "followed"
                                 : "a file stands where a folder must go"};
            }
            return SystemError("open", reached, failed);
        }
        fd = std::move(next);
    }
    if (!fd.valid()) {
        return Error{"open", path, "no folder below the output folder"};
    }
    OutputFolder folder(std::move(fd), path);
    // A folder the run made holds nothing but the run's outputs, as does any folder in one that
    // was empty when the run began; it is on the file system of its parent, and the process
    // links files in the same way there.
    folder.set_fresh(made || base.fresh());
    folder.set_unnamed(base.unnamed());
    folder.set_link_way(base.link_way());
    return folder;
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
    OutputFile file(*calls_, std::move(fd), path, IdentityOf(status), BufferFor(expected_size),
                    threads_);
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

Status FileAccess::CheckReplaceable(const InputFile& in, const OutputFolder& folder,
                                    const std::string& path) {
    constexpr int kFixed = FS_APPEND_FL | FS_IMMUTABLE_FL;
    // A file system without these flags answers an error: nothing is fixed there.
    int flags = 0;
    if (calls_->FileFlags(in.fd(), &flags) == 0 && (flags & kFixed) != 0) {
        return Error{"replace", path,
                     std::string("it is ") +
                         ((flags & FS_IMMUTABLE_FL) != 0 ? "immutable" : "append-only") +
                         " (see lsattr); it is left as it is"};
    }
    if (folder.readable() && calls_->FileFlags(folder.fd(), &flags) == 0 && (flags & kFixed) != 0) {
        return Error{"replace", path,
                     std::string("its folder is ") +
                         ((flags & FS_IMMUTABLE_FL) != 0 ? "immutable" : "append-only") +
                         " (see lsattr), so no copy can take its place; it is left as it is"};
    }
    return {};
}

Result<mode_t> FileAccess::KeepOwner(OutputFile& out, const FileAttributes& attributes) {
    mode_t mode = attributes.mode;
    if (calls_->Fchown(out.fd(), attributes.owner, attributes.group) == 0) {
        return mode;
    }
    if (errno != EPERM) {
        return SystemError("keep the owner of", out.path(), errno);
    }
    // Not allowed: the copy is the user's own, and at most the group can be kept.
    const bool owner_kept = attributes.owner == geteuid();
    const bool group_kept = calls_->Fchown(out.fd(), static_cast<uid_t>(-1), attributes.group) == 0;
    if (!group_kept && errno != EPERM) {
        return SystemError("keep the group of", out.path(), errno);
    }
    if ((mode & 077) != 0) {
        return Error{
            "replace", out.path(),
            std::string("its copy cannot be given its ") +
                (owner_kept ? "group ("
                            : "owner and group (user " + std::to_string(attributes.owner) + ", ") +
                "group " + std::to_string(attributes.group) +
                "), and its mode would then let others at it; it is left as it is"};
    }
    // No set-ID bit may make the copy run as someone it was not meant to.
    if (!owner_kept) {
        mode &= ~static_cast<mode_t>(S_ISUID);
    }
    if (!group_kept) {
        mode &= ~static_cast<mode_t>(S_ISGID);
    }
    return mode;
}

namespace {

constexpr const char* kAccessAcl = "system.posix_acl_access";

// An attribute the copy must have, or the file is refused: the access control list (and any
// other of the system's namespace) and the user's own. Those of security and trusted need rights
// the user may lack, and are kept where the user has them.
bool MustBeKept(std::string_view name) {
    return name.starts_with("user.") || name.starts_with("system.");
}

std::string AttributeWhat(std::string_view name) {
    return name == kAccessAcl ? std::string("its access control list")
                              : "its extended attribute " + std::string(name);
}

// The names of the open file's extended attributes, NUL-separated; empty where the file system
// has none.
Result<std::string> AttributeNames(SystemCalls& calls, const InputFile& in) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = calls.Flistxattr(in.fd(), nullptr, 0);
        if (size < 0) {
            if (errno == ENOTSUP) {
                return std::string{};
            }
            return SystemError("read the extended attributes of", in.path(), errno);
        }
        std::string names(static_cast<std::size_t>(size), '\0');
        const ssize_t got = size == 0 ? 0 : calls.Flistxattr(in.fd(), names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            return names;
        }
        // ERANGE: one was added since the size was asked for.
        if (errno != ERANGE) {
            return SystemError("read the extended attributes of", in.path(), errno);
        }
    }
    return SystemError("read the extended attributes of", in.path(), ERANGE);
}

// The value of one attribute, or nothing when it went away meanwhile.
Result<std::optional<std::string>> AttributeValue(SystemCalls& calls, const InputFile& in,
                                                  const char* name) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = calls.Fgetxattr(in.fd(), name, nullptr, 0);
        if (size < 0) {
            break;
        }
        std::string value(static_cast<std::size_t>(size), '\0');
        const ssize_t got =
            size == 0 ? 0 : calls.Fgetxattr(in.fd(), name, value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return std::optional<std::string>(std::move(value));
        }
        if (errno != ERANGE) {
            break;
        }
    }
    if (errno == ENODATA) {
        return std::optional<std::string>{};
    }
    return SystemError("read " + AttributeWhat(name) + " of", in.path(), errno);
}

Status CopyAttributes(SystemCalls& calls, const InputFile& in, OutputFile& out) {
    Result<std::string> names = AttributeNames(calls, in);
    if (!names) {
        return names.error();
    }
    bool had_acl = false;
    const std::string& list = names.value();
    for (std::size_t at = 0; at < list.size();) {
        const std::size_t end = std::min(list.find('\0', at), list.size());
        const std::string name = list.substr(at, end - at);
        at = end + 1;
        if (name.empty()) {
            continue;
        }
        Result<std::optional<std::string>> value = AttributeValue(calls, in, name.c_str());
        if (!value) {
            if (MustBeKept(name)) {
                return value.error();
            }
            continue;
        }
        if (!value.value()) {
            continue;
        }
        had_acl = had_acl || name == kAccessAcl;
        const std::string& bytes = *value.value();
        if (calls.Fsetxattr(out.fd(), name.c_str(), bytes.data(), bytes.size(), 0) != 0 &&
            MustBeKept(name)) {
            return SystemError("keep " + AttributeWhat(name) + " of", in.path(), errno);
        }
    }
    // A folder's default ACL became the copy's own when it was made: only the file's may stand.
    if (!had_acl && calls.Fremovexattr(out.fd(), kAccessAcl) != 0 && errno != ENODATA &&
        errno != ENOTSUP) {
        return SystemError("keep the access control list of", in.path(), errno);
    }
    return {};
}

} // namespace

Status FileAccess::KeepAttributes(OutputFile& out, const InputFile& in, mode_t mode) {
    if (Status copied = CopyAttributes(*calls_, in, out); !copied) {
        return copied;
    }
    // Last: setting an ACL rewrites the group bits, and the mode then makes them the file's.
    if (calls_->Fchmod(out.fd(), mode) != 0) {
        return SystemError("keep the mode of", out.path(), errno);
    }
    return {};
}

Status FileAccess::KeepTimes(OutputFile& out, const InputFile& in) {
    const std::array<struct timespec, 2> times = {TimeOf(in.attributes().times.accessed),
                                                  TimeOf(in.attributes().times.modified)};
    if (calls_->Futimens(out.fd(), times.data()) != 0) {
        return SystemError("keep the times of", out.path(), errno);
    }
    return {};
}

Status FileAccess::ConfirmUnchanged(const InputFile& in, const OutputFolder& folder,
                                    const std::string& name, const std::string& path) {
    struct stat now {};
    if (calls_->Fstat(in.fd(), &now) != 0) {
        return SystemError("look again at", path, errno);
    }
    const Error changed{"replace", path, "changed while being converted; left as it was"};
    if (StampOf(now) != in.attributes().stamp) {
        return changed;
    }
    // A save that wrote a new file and renamed it over this one leaves the open file as it was:
    // the name tells.
    struct stat named {};
    if (calls_->Fstatat(folder.fd(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            return changed;
        }
        return SystemError("look again at", path, errno);
    }
    if (IdentityOf(named) != in.identity() || StampOf(named) != in.attributes().stamp) {
        return changed;
    }
    return {};
}

void FileAccess::SyncCopies(std::span<Replacement> group, std::span<Status> results) {
    const auto failed = [&](std::size_t i, int errno_value) {
        results[i] = SystemError("write to the disk", group[i].path(), errno_value);
    };
    // One file: its own data. More: each file system they are on once, which writes all of
    // them in one go rather than one journal commit per file.
    if (group.size() == 1) {
        if (calls_->SyncData(group[0].copy().file().fd()) != 0) {
            failed(0, errno);
        }
        return;
    }
    std::map<std::uint64_t, int> synced; // device: errno of its sync, 0 for done
    for (std::size_t i = 0; i < group.size(); ++i) {
        const std::uint64_t device = group[i].input().identity().device;
        auto [at, first] = synced.try_emplace(device, 0);
        if (first && calls_->SyncFileSystem(group[i].copy().file().fd()) != 0) {
            at->second = errno;
        }
        if (at->second != 0) {
            failed(i, at->second);
        }
    }
}

void FileAccess::SyncFolders(std::span<Replacement> group, std::span<Status> results) {
    std::map<std::string, int> synced; // folder: errno of its sync, 0 for done
    for (std::size_t i = 0; i < group.size(); ++i) {
        if (!results[i]) {
            continue;
        }
        OutputFolder& folder = group[i].folder();
        auto [at, first] = synced.try_emplace(folder.path(), 0);
        if (first) {
            // A folder the user may not read has no descriptor to sync: its file system then.
            const int done = folder.readable() ? calls_->SyncAll(folder.fd())
                                               : calls_->SyncFileSystem(group[i].input().fd());
            at->second = done == 0 ? 0 : errno;
        }
        if (at->second != 0) {
            results[i] = Error{"write to the disk", group[i].path(),
                               "it was replaced, but its folder could not be written to the "
                               "disk (" +
                                   SystemError("", "", at->second).reason +
                                   "): a power cut may yet bring back the old file"};
        }
    }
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
