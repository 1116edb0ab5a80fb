#include "files/tree_walk.h"

#include "files/retry.h"
#include "files/system_calls.h"
#include "files/unique_fd.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <thread>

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
    // Left uninitialized: the kernel fills what it answers, and clearing 32 KiB per folder cost
    // more than reading the folder.
    alignas(dirent64) std::array<char, kEntriesBuffer> buffer;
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

// One folder's part of the walk: what it holds, and where among that each subfolder's part goes.
// Filled by whichever thread reads the folder; put together in order once all are read.
struct FolderPart {
    // The folder's path in the walk, with its trailing separator ("" at the top when the paths
    // start below it), and as the user knows it.
    std::string prefix;
    std::string shown_path;
    // Where it is opened from (kept open until then) and by which name; no parent at the top,
    // whose descriptor is given.
    std::shared_ptr<const UniqueFd> parent;
    std::string name;

    std::vector<std::string> files;
    std::vector<WalkedEntry> skipped;
    std::vector<std::pair<std::string, Error>> failures;
    struct Subfolder {
        std::unique_ptr<FolderPart> part;
        // How much of this folder's own lists comes before the subfolder's.
        std::size_t files_before = 0;
        std::size_t skipped_before = 0;
        std::size_t failures_before = 0;
    };
    std::vector<Subfolder> subfolders;
};

// The folders waiting to be read, taken by whichever thread is free: the newest first, so that
// few parents have to stay open for the subfolders still to come. Done once every folder handed
// in has been read.
class FolderQueue {
public:
    void Add(FolderPart* part) {
        {
            const std::lock_guard lock(mutex_);
            waiting_.push_back(part);
            ++unfinished_;
        }
        ready_.notify_one();
    }

    // The next folder to read, or nullptr once all are read.
    FolderPart* Take() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !waiting_.empty() || unfinished_ == 0; });
        if (waiting_.empty()) {
            return nullptr;
        }
        FolderPart* part = waiting_.back();
        waiting_.pop_back();
        return part;
    }

    // The folder Take gave has been read (its subfolders added before).
    void Finished() {
        bool all = false;
        {
            const std::lock_guard lock(mutex_);
            all = --unfinished_ == 0;
        }
        if (all) {
            ready_.notify_all();
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<FolderPart*> waiting_;
    std::size_t unfinished_ = 0;
};

class Walker {
public:
    Walker(SystemCalls& calls, const WalkRules& rules, std::size_t top_length)
        : calls_(calls), rules_(rules), top_length_(top_length) {}

    [[nodiscard]] bool IsOutputFolder(int fd) {
        if (rules_.output_folders.empty()) {
            return false;
        }
        struct stat status {};
        return calls_.Fstat(fd, &status) == 0 && rules_.output_folders.contains(FileIdentity{
                                                     static_cast<std::uint64_t>(status.st_dev),
                                                     static_cast<std::uint64_t>(status.st_ino)});
    }

    // Reads the tree from top (open at top_fd) on threads threads, the calling one among them.
    void Walk(FolderPart& top, std::shared_ptr<const UniqueFd> top_fd, int threads) {
        top_fd_ = std::move(top_fd);
        // The top by the calling thread, before any other starts: the names of a folder of many
        // files are then allocated by the thread that later lets them go a slice at a time, so
        // that the memory they leave is used again.
        Read(top);
        top_fd_.reset(); // its subfolders hold it until they are entered
        if (top.subfolders.empty()) {
            return;
        }
        std::vector<std::jthread> helpers;
        for (int i = 1; i < threads; ++i) {
            try {
                helpers.emplace_back([this] { ReadWaitingFolders(); });
            } catch (const std::system_error&) { // no thread to be had: fewer read
                break;
            }
        }
        ReadWaitingFolders();
    }

private:
    void ReadWaitingFolders() {
        while (FolderPart* part = queue_.Take()) {
            Read(*part);
            queue_.Finished();
        }
    }

    void Read(FolderPart& part) {
        std::shared_ptr<const UniqueFd> fd = part.parent == nullptr ? top_fd_ : Open(part);
        part.parent.reset();
        if (fd == nullptr) {
            return;
        }
        Result<std::vector<FolderEntry>> entries = ReadEntries(calls_, fd->get(), part.shown_path);
        if (!entries) {
            part.failures.emplace_back(part.prefix, entries.error());
            return;
        }
        for (const FolderEntry& entry : entries.value()) {
            std::string path = part.prefix + entry.name;
            const unsigned char type = TypeOf(calls_, fd->get(), entry);
            if (type == DT_DIR) {
                if (Excluded(path, true)) {
                    part.skipped.push_back({path + '/', "excluded by --exclude"});
                } else if (IsVersionControlFolder(entry.name)) {
                    part.skipped.push_back({path + '/', "a version-control folder; skipped"});
                } else {
                    AddSubfolder(part, fd, entry.name, std::move(path));
                }
                continue;
            }
            if (Excluded(path, false)) {
                part.skipped.push_back({std::move(path), "excluded by --exclude"});
                continue;
            }
            if (!Included(path)) {
                part.skipped.push_back({std::move(path), "not matched by --include"});
                continue;
            }
            switch (type) {
            case DT_REG:
                part.files.push_back(std::move(path));
                break;
            case DT_DIR:
                break;
            case DT_LNK:
                part.skipped.push_back(
                    {std::move(path), "a symbolic link; not followed in a folder tree"});
                break;
            case DT_FIFO:
                part.skipped.push_back({std::move(path), "a FIFO; skipped in a folder tree"});
                break;
            case DT_SOCK:
                part.skipped.push_back({std::move(path), "a socket; skipped in a folder tree"});
                break;
            case DT_CHR:
            case DT_BLK:
                part.skipped.push_back({std::move(path), "a device; skipped in a folder tree"});
                break;
            default:
                // Gone since the folder was read, or of no kind we know: the run says which.
                part.files.push_back(std::move(path));
                break;
            }
        }
        // Added once the lists are complete, as another thread may start on them at once; the
        // last first, so that one thread reads the folders in the order of the names.
        for (auto subfolder = part.subfolders.rbegin(); subfolder != part.subfolders.rend();
             ++subfolder) {
            queue_.Add(subfolder->part.get());
        }
    }

    void AddSubfolder(FolderPart& part, const std::shared_ptr<const UniqueFd>& fd,
                      const std::string& name, std::string path) {
        auto subfolder = std::make_unique<FolderPart>();
        subfolder->shown_path = part.shown_path + '/' + name;
        subfolder->prefix = std::move(path) + '/';
        subfolder->parent = fd;
        subfolder->name = name;
        part.subfolders.push_back(
            {std::move(subfolder), part.files.size(), part.skipped.size(), part.failures.size()});
    }

    // The subfolder part names, opened from its parent, never through a link; nullptr when it
    // cannot be opened or is the output folder (which part then says).
    std::shared_ptr<const UniqueFd> Open(FolderPart& part) {
        auto fd = std::make_shared<UniqueFd>(
            calls_, RetryInterrupted([&] {
                return calls_.Openat(part.parent->get(), part.name.c_str(), kFolderFlags, 0);
            }));
        if (!fd->valid()) {
            // ELOOP: a link swapped in since the folder was read, never followed.
            part.failures.emplace_back(part.prefix,
                                       SystemError("open folder", part.shown_path, errno));
            return nullptr;
        }
        if (IsOutputFolder(fd->get())) {
            part.skipped.push_back({part.prefix, "the output folder; skipped"});
            return nullptr;
        }
        return fd;
    }

    [[nodiscard]] bool Excluded(const std::string& path, bool folder) const {
        const std::string_view below = std::string_view(path).substr(top_length_);
        return std::ranges::any_of(rules_.exclude, [&](const PathGlob& glob) {
            return glob.MatchesItself(below, folder);
        });
    }
    [[nodiscard]] bool Included(const std::string& path) const {
        const std::string_view below = std::string_view(path).substr(top_length_);
        return rules_.include.empty() ||
               std::ranges::any_of(rules_.include, [&](const PathGlob& glob) {
                   return glob.Matches(below, false);
               });
    }

    SystemCalls& calls_;
    const WalkRules& rules_;
    // The part of the walk's paths before the path below the walked folder ("src/").
    std::size_t top_length_;
    std::shared_ptr<const UniqueFd> top_fd_;
    FolderQueue queue_;
};

// Adds the lengths of the lists of part and its subfolders to walk's room.
void CountRoom(const FolderPart& part, std::array<std::size_t, 3>& room) {
    room[0] += part.files.size();
    room[1] += part.skipped.size();
    room[2] += part.failures.size();
    for (const FolderPart::Subfolder& subfolder : part.subfolders) {
        CountRoom(*subfolder.part, room);
    }
}

// Moves the lists of part and its subfolders into walk, each subfolder's where it goes; each
// folder's part is let go once moved.
void PutTogether(FolderPart& part, TreeWalk& walk) {
    std::size_t files = 0;
    std::size_t skipped = 0;
    std::size_t failures = 0;
    const auto move_up_to = [&](std::size_t files_end, std::size_t skipped_end,
                                std::size_t failures_end) {
        const auto moved = [](auto& from, std::size_t& at, std::size_t end, auto& to) {
            std::move(from.begin() + static_cast<std::ptrdiff_t>(at),
                      from.begin() + static_cast<std::ptrdiff_t>(end), std::back_inserter(to));
            at = end;
        };
        moved(part.files, files, files_end, walk.files);
        moved(part.skipped, skipped, skipped_end, walk.skipped);
        moved(part.failures, failures, failures_end, walk.failures);
    };
    for (FolderPart::Subfolder& subfolder : part.subfolders) {
        move_up_to(subfolder.files_before, subfolder.skipped_before, subfolder.failures_before);
        PutTogether(*subfolder.part, walk);
        subfolder.part.reset();
    }
    move_up_to(part.files.size(), part.skipped.size(), part.failures.size());
}

} // namespace

bool IsVersionControlFolder(std::string_view name) {
    constexpr std::array<std::string_view, 6> kNames{".git", ".hg",    ".svn",
                                                     ".bzr", "_darcs", "CVS"};
    return std::ranges::find(kNames, name) != kNames.end();
}

Result<TreeWalk> WalkTree(SystemCalls& calls, const std::string& folder_path,
                          const std::string& top, const WalkRules& rules) {
    auto fd = std::make_shared<UniqueFd>(
        calls, RetryInterrupted([&] {
            return calls.Open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
        }));
    if (!fd->valid()) {
        return SystemError("open folder", folder_path, errno);
    }
    TreeWalk walk;
    const std::string prefix = top.empty() ? std::string{} : top + '/';
    Walker walker(calls, rules, prefix.size());
    if (walker.IsOutputFolder(fd->get())) {
        walk.skipped.push_back(
            {prefix.empty() ? folder_path : prefix, "the output folder; skipped"});
        return walk;
    }
    FolderPart part;
    part.prefix = prefix;
    part.shown_path = folder_path;
    walker.Walk(part, std::move(fd), std::max(1, rules.threads));
    if (part.subfolders.empty()) {
        // A folder of files only: its lists are the walk's, not held twice.
        walk.files = std::move(part.files);
        walk.skipped = std::move(part.skipped);
        walk.failures = std::move(part.failures);
        return walk;
    }
    // Made room for at once rather than grown step by step.
    std::array<std::size_t, 3> room{};
    CountRoom(part, room);
    walk.files.reserve(room[0]);
    walk.skipped.reserve(room[1]);
    walk.failures.reserve(room[2]);
    PutTogether(part, walk);
    return walk;
}

} // namespace tarvel::files
