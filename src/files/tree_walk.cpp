#include "files/tree_walk.h"

#include "files/retry.h"
#include "files/system_calls.h"
#include "files/unique_fd.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>

namespace tarvel::files {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr std::size_t kEntriesBuffer = 32 * 1024;

struct FolderEntry {
    std::string name;
    unsigned char type = DT_UNKNOWN;
};

// The entries of the open folder but "." and "..", in byte order of the names.
Result<std::vector<FolderEntry>> ReadEntries(SystemCalls& calls, int fd, const std::string& path) {
    std::vector<FolderEntry> entries;
    alignas(dirent64) std::array<char, kEntriesBuffer> buffer{};
    for (;;) {
        const ssize_t got = calls.ReadFolderEntries(fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return SystemError("read folder", path, errno);
        }
        if (got == 0) {
            break;
        }
        for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
            // The kernel aligns every record for dirent64; the fields are read by copy all the
            // same, so that nothing depends on it.
            unsigned short length = 0;
            std::memcpy(&length, buffer.data() + at + offsetof(dirent64, d_reclen), sizeof length);
            unsigned char type = DT_UNKNOWN;
            std::memcpy(&type, buffer.data() + at + offsetof(dirent64, d_type), sizeof type);
            const char* name = buffer.data() + at + offsetof(dirent64, d_name);
            const std::string_view view(name, strnlen(name, length - offsetof(dirent64, d_name)));
            if (view != "." && view != "..") {
                entries.push_back({std::string(view), type});
            }
            at += length;
        }
    }
    std::ranges::sort(entries, {}, &FolderEntry::name);
    return entries;
}

// The kind of an entry whose folder record does not tell: asked without following a link.
unsigned char TypeOf(SystemCalls& calls, int dir_fd, const FolderEntry& entry) {
    if (entry.type != DT_UNKNOWN) {
        return entry.type;
    }
    struct stat status {};
    if (calls.Fstatat(dir_fd, entry.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return DT_UNKNOWN;
    }
    switch (status.st_mode & S_IFMT) {
    case S_IFREG:
        return DT_REG;
    case S_IFDIR:
        return DT_DIR;
    case S_IFLNK:
        return DT_LNK;
    case S_IFIFO:
        return DT_FIFO;
    case S_IFSOCK:
        return DT_SOCK;
    case S_IFCHR:
        return DT_CHR;
    case S_IFBLK:
        return DT_BLK;
    default:
        return DT_UNKNOWN;
    }
}

class Walker {
public:
    Walker(SystemCalls& calls, const WalkRules& rules, TreeWalk& walk)
        : calls_(calls), rules_(rules), walk_(walk) {}

    // prefix: the folder's path in the walk, with its trailing separator ("" at the top);
    void Walk(int fd, const std::string& prefix, const std::string& shown_path) {
        Result<std::vector<FolderEntry>> entries = ReadEntries(calls_, fd, shown_path);
        if (!entries) {
            walk_.failures.emplace_back(prefix, entries.error());
            return;
        }
        for (const FolderEntry& entry : entries.value()) {
            const std::string path = prefix + entry.name;
            const unsigned char type = TypeOf(calls_, fd, entry);
            if (type == DT_DIR) {
                if (Excluded(path, true)) {
                    walk_.skipped.push_back({path + '/', "excluded by --exclude"});
                } else {
                    WalkSubfolder(fd, entry.name, path, shown_path + '/' + entry.name);
                }
                continue;
            }
            if (Excluded(path, false)) {
                walk_.skipped.push_back({path, "excluded by --exclude"});
                continue;
            }
            if (!Included(path)) {
                walk_.skipped.push_back({path, "not matched by --include"});
                continue;
            }
            switch (type) {
            case DT_REG:
                walk_.files.push_back(path);
                break;
            case DT_DIR:
                break;
            case DT_LNK:
                walk_.skipped.push_back({path, "a symbolic link; not followed in a folder tree"});
                break;
            case DT_FIFO:
                walk_.skipped.push_back({path, "a FIFO; skipped in a folder tree"});
                break;
            case DT_SOCK:
                walk_.skipped.push_back({path, "a socket; skipped in a folder tree"});
                break;
            case DT_CHR:
            case DT_BLK:
                walk_.skipped.push_back({path, "a device; skipped in a folder tree"});
                break;
            default:
                // Gone since the folder was read, or of no kind we know: the run says which.
                walk_.files.push_back(path);
                break;
            }
        }
    }

    [[nodiscard]] bool IsOutputFolder(int fd) {
        if (rules_.output_folders.empty()) {
            return false;
        }
        struct stat status {};
        return calls_.Fstat(fd, &status) == 0 && rules_.output_folders.contains(FileIdentity{
                                                     static_cast<std::uint64_t>(status.st_dev),
                                                     static_cast<std::uint64_t>(status.st_ino)});
    }

    // The part of the walk's paths before the path below the walked folder ("src/").
    std::size_t top_length = 0;

private:
    [[nodiscard]] bool Excluded(const std::string& path, bool folder) const {
        const std::string_view below = std::string_view(path).substr(top_length);
        return std::ranges::any_of(rules_.exclude, [&](const PathGlob& glob) {
            return glob.MatchesItself(below, folder);
        });
    }
    [[nodiscard]] bool Included(const std::string& path) const {
        const std::string_view below = std::string_view(path).substr(top_length);
        return rules_.include.empty() ||
               std::ranges::any_of(rules_.include, [&](const PathGlob& glob) {
                   return glob.Matches(below, false);
               });
    }

    void WalkSubfolder(int dir_fd, const std::string& name, const std::string& path,
                       const std::string& shown_path) {
        if (IsVersionControlFolder(name)) {
            walk_.skipped.push_back({path + '/', "a version-control folder; skipped"});
            return;
        }
        UniqueFd fd(calls_, RetryInterrupted([&] {
                        return calls_.Openat(dir_fd, name.c_str(), kFolderFlags, 0);
                    }));
        if (!fd.valid()) {
            // ELOOP: a link swapped in since the folder was read, never followed.
            walk_.failures.emplace_back(path + '/', SystemError("open folder", shown_path, errno));
            return;
        }
        if (IsOutputFolder(fd.get())) {
            walk_.skipped.push_back({path + '/', "the output folder; skipped"});
            return;
        }
        Walk(fd.get(), path + '/', shown_path);
    }

    SystemCalls& calls_;
    const WalkRules& rules_;
    TreeWalk& walk_;
};

} // namespace

bool IsVersionControlFolder(std::string_view name) {
    constexpr std::array<std::string_view, 6> kNames{".git", ".hg",    ".svn",
                                                     ".bzr", "_darcs", "CVS"};
    return std::ranges::find(kNames, name) != kNames.end();
}

Result<TreeWalk> WalkTree(SystemCalls& calls, const std::string& folder_path,
                          const std::string& top, const WalkRules& rules) {
    UniqueFd fd(calls, RetryInterrupted([&] {
                    return calls.Open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
                }));
    if (!fd.valid()) {
        return SystemError("open folder", folder_path, errno);
    }
    TreeWalk walk;
    Walker walker(calls, rules, walk);
    const std::string prefix = top.empty() ? std::string{} : top + '/';
    walker.top_length = prefix.size();
    if (walker.IsOutputFolder(fd.get())) {
        walk.skipped.push_back(
            {prefix.empty() ? folder_path : prefix, "the output folder; skipped"});
        return walk;
    }
    walker.Walk(fd.get(), prefix, folder_path);
    return walk;
}

} // namespace tarvel::files
