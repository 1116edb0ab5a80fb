#include "ui/folder_entries.h"

#include "files/file_access.h"
#include "files/git_listing.h"
#include "files/one_processor.h"
#include "files/system_calls.h"
#include "files/tree_walk.h"
#include "platform/path_separator.h"
#include "ui/descriptor_room.h"
#include "ui/forwarding_system_calls.h"
#include "ui/frm_main.h"

#include <algorithm>
#include <cerrno>
#include <future>
#include <iterator>
#include <string>
#include <vector>

namespace tarvel::ui {
namespace {

constexpr char kSeparator = platform::kPathSeparator;

// Folders are read side by side: a thread per processor the process may use, a few at most (the
// walk is over in milliseconds, and the jobs after it take the processors). Each thread holds
// the folders on its way down and their parents until their subfolders are entered: under a low
// limit of descriptors one thread walks, holding no more than a path's folders.
constexpr int kWalkThreadsAtMost = 4;
constexpr std::int64_t kDescriptorsPerWalkThread = 64;

int WalkThreads() {
    const std::int64_t free = FreeDescriptors(kDescriptorsPerWalkThread * kWalkThreadsAtMost);
    const auto fit = static_cast<int>(std::max<std::int64_t>(1, free / kDescriptorsPerWalkThread));
    return std::min({files::UsableProcessors(), kWalkThreadsAtMost, fit});
}

// Whether path is a root folder: "/", or on Windows a drive's "C:\".
bool IsRoot(const std::string& path) {
#ifdef _WIN32
    return path.size() == 3 && path[1] == ':' && path[2] == kSeparator;
#else
    return path == "/";
#endif
}

// Whether path names its place without the working folder: "/..." , or on Windows a drive's
// "C:\..." or a share's "\\server\...".
bool IsAbsolute(const std::string& path) {
#ifdef _WIN32
    const bool drive = path.size() >= 3 &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                       path[1] == ':' && path[2] == kSeparator;
    const bool share =
        path.size() >= 3 && path[0] == kSeparator && path[1] == kSeparator && path[2] != kSeparator;
    return drive || share;
#else
    return !path.empty() && path.front() == kSeparator;
#endif
}

// The path without separators at its end (a root keeps its own).
std::string WithoutTrailingSeparators(std::string path) {
    while (path.size() > 1 && path.back() == kSeparator && !IsRoot(path)) {
        path.pop_back();
    }
    return path;
}

// An argument whose last step is "." or ".." ("src/.", "."), or the root: as cp -r copies
// "src/.", its files go right into the output folder, without a folder of their own.
bool StandsForItsContents(const std::string& argument) {
    const std::string trimmed = WithoutTrailingSeparators(argument);
    const std::size_t cut = trimmed.rfind(kSeparator);
    const std::string last = cut == std::string::npos ? trimmed : trimmed.substr(cut + 1);
    return last == "." || last == ".." || IsRoot(trimmed);
}

// A path of the walk as git lists it, with '/' between names.
std::string GitPath(std::string path) {
    std::ranges::replace(path, kSeparator, '/');
    return path;
}

// The walk's calls, which stop opening and reading folders once asked to: a walk that is no
// longer wanted ends at its next folder. Reading git's answer is left alone, so that git is
// never left writing into a pipe nobody reads.
class StoppableSystemCalls final : public ForwardingSystemCalls {
public:
    StoppableSystemCalls(files::SystemCalls& next, const std::function<bool()>& stopped)
        : ForwardingSystemCalls(next), stopped_(stopped) {}

#ifdef _WIN32
    int OpenHandle(const std::wstring& path, std::uint32_t access, std::uint32_t share,
                   std::uint32_t disposition, std::uint32_t flags) override {
        return Stopped()
                   ? -1
                   : ForwardingSystemCalls::OpenHandle(path, access, share, disposition, flags);
    }
    int ListFolder(int fd, std::vector<files::FolderRecord>* records) override {
        return Stopped() ? -1 : ForwardingSystemCalls::ListFolder(fd, records);
    }
#else
    int Open(const char* path, int flags, mode_t mode) override {
        return Stopped() ? -1 : ForwardingSystemCalls::Open(path, flags, mode);
    }
    int Openat(int dir_fd, const char* path, int flags, mode_t mode) override {
        return Stopped() ? -1 : ForwardingSystemCalls::Openat(dir_fd, path, flags, mode);
    }
    ssize_t ReadFolderEntries(int fd, void* buffer, std::size_t size) override {
        return Stopped() ? -1 : ForwardingSystemCalls::ReadFolderEntries(fd, buffer, size);
    }
#endif

private:
    bool Stopped() {
        if (!stopped_()) {
            return false;
        }
        errno = ECANCELED;
        return true;
    }

    const std::function<bool()>& stopped_;
};

} // namespace

files::WalkRules GlobRules(const std::vector<std::string>& include,
                           const std::vector<std::string>& exclude) {
    files::WalkRules rules;
    rules.threads = WalkThreads();
    for (const std::string& glob : include) {
        rules.include.emplace_back(glob);
    }
    for (const std::string& glob : exclude) {
        rules.exclude.emplace_back(glob);
    }
    return rules;
}

bool NamesAFolder(files::SystemCalls& calls, const std::string& path) {
    return files::FileAccess(calls).FolderExists(path);
}

FolderListing ListFolder(files::SystemCalls& calls, const std::string& argument,
                         const std::string& path, const std::string& output_folder,
                         files::GitListing* git, const files::WalkRules& globs) {
    const std::string folder = WithoutTrailingSeparators(path);
    FolderListing listing;
    std::string top;
    if (StandsForItsContents(argument)) {
        listing.parent = IsRoot(folder) ? folder : folder + kSeparator;
    } else {
        const std::size_t cut = folder.rfind(kSeparator);
        listing.parent =
            cut == std::string::npos ? std::string{'.', kSeparator} : folder.substr(0, cut + 1);
        top = cut == std::string::npos ? folder : folder.substr(cut + 1);
    }
    const std::string& parent = listing.parent;

    files::WalkRules rules = globs;
    if (!output_folder.empty()) {
        const auto identity = files::FileAccess(calls).Identity(output_folder);
        if (identity && identity.value()) {
            rules.output_folders.insert(*identity.value());
        }
    }
    // git is asked while the tree is walked: starting it takes a few milliseconds. Not beside a
    // walk of one thread, which has one processor or few descriptors to spare.
    std::future<files::GitListing::Answer> asked;
    if (git != nullptr && rules.threads > 1) {
        asked = std::async(std::launch::async, [git, &path] { return git->LookUp(path); });
    }
    files::Result<files::TreeWalk> walked = files::WalkTree(calls, path, top, rules);
    if (!walked) {
        listing.failures.push_back({argument, path, walked.error()});
        return listing;
    }
    const files::GitListing::Answer answer = asked.valid() ? asked.get()
                                             : git != nullptr
                                                 ? git->LookUp(path)
                                                 : files::GitListing::Answer::kNoWorkTree;
    files::TreeWalk& walk = walked.value();
    listing.git_ran = answer != files::GitListing::Answer::kNoGit;
    for (files::WalkedEntry& skipped : walk.skipped) {
        listing.skipped.push_back({.name = skipped.path,
                                   .input_path = parent + skipped.path,
                                   .reason = std::move(skipped.reason),
                                   .while_walking = true});
    }
    for (auto& [name, error] : walk.failures) {
        listing.failures.push_back({name, parent + name, std::move(error)});
    }
    if (answer == files::GitListing::Answer::kTaken) {
        // The paths below the walked folder, as git knows them from there.
        const std::size_t below = top.empty() ? 0 : top.size() + 1;
        std::erase_if(walk.files, [&](const std::string& file) {
            if (git->Of(GitPath(file.substr(below))) != files::GitListing::Answer::kIgnored) {
                return false;
            }
            listing.skipped.push_back({.name = file,
                                       .input_path = parent + file,
                                       .reason = "ignored by git (--no-ignore takes it)",
                                       .while_walking = true});
            return true;
        });
    }
    listing.files = std::move(walk.files);
    return listing;
}

FolderListing ListDroppedFolder(files::SystemCalls& calls, const std::string& path,
                                const std::string& output_folder,
                                const std::function<bool()>& stopped) {
    if (!IsAbsolute(path)) {
        return {};
    }
    StoppableSystemCalls walk_calls(calls, stopped);
    files::GitListing git(walk_calls);
    files::WalkRules rules;
    rules.threads = WalkThreads();
    return ListFolder(walk_calls, path, path, output_folder, &git, rules);
}

bool AddFolderArgument(FrmMain& form, files::SystemCalls& calls, const std::string& argument,
                       const std::string& path, const std::string& output_folder,
                       files::GitListing* git, const files::WalkRules& globs, RunReport& seed,
                       bool copy_binary_unchanged) {
    FolderListing listing = ListFolder(calls, argument, path, output_folder, git, globs);
    std::ranges::move(listing.skipped, std::back_inserter(seed.skipped));
    std::ranges::move(listing.failures, std::back_inserter(seed.failures));
    // Listed a slice at a time, each slice's names let go once its entries are made, so that the
    // names and the entries made of them are not all held at once.
    constexpr std::size_t kSlice = 4096;
    for (std::size_t at = 0; at < listing.files.size(); at += kSlice) {
        const auto from = listing.files.begin() + static_cast<std::ptrdiff_t>(at);
        const std::vector<std::string> slice(
            std::make_move_iterator(from),
            std::make_move_iterator(
                from + static_cast<std::ptrdiff_t>(std::min(kSlice, listing.files.size() - at))));
        form.AddInputEntries(listing.parent, slice, static_cast<std::int32_t>(slice.size()),
                             copy_binary_unchanged);
    }
    return listing.git_ran;
}

} // namespace tarvel::ui
