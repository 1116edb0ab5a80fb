// The walk of a folder tree over the Win32 API: each folder is listed by its open handle, and a
// subfolder is opened by its name under the folder it was listed in, as itself (a reparse point
// is never followed). The folders of the walk are held without delete sharing while the walk is
// below them, so none of them can be renamed or swapped for a junction meanwhile: the path made
// of the names leads to the folder that was listed.

#include "files/tree_walk.h"

#include "files/system_calls.h"
#include "files/unique_fd.h"
#include "files/windows/api_path.h"
#include "files/windows/file_information.h"
#include "files/windows/wide_text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>
#include <windows.h>

namespace tarvel::files {
namespace {

constexpr DWORD kFolderAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD kHeldSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr char kSeparator = '\\';

bool IsFolder(std::uint32_t attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

const char* LinkReason(std::uint32_t tag) {
    return tag == IO_REPARSE_TAG_MOUNT_POINT ? "a junction; not followed in a folder tree"
                                             : "a symbolic link; not followed in a folder tree";
}

struct FolderEntry {
    std::string name; // UTF-8, as the walk's paths hold it
    FolderRecord record;
};

// The entries of the open folder, in byte order of their UTF-8 names, as on Linux.
Result<std::vector<FolderEntry>> ReadEntries(SystemCalls& calls, int fd, const std::string& path) {
    std::vector<FolderRecord> records;
    if (calls.ListFolder(fd, &records) != 0) {
        return SystemError("read folder", path, errno);
    }
    std::vector<FolderEntry> entries;
    entries.reserve(records.size());
    for (FolderRecord& record : records) {
        std::string name = Narrowed(record.name);
        entries.push_back({std::move(name), std::move(record)});
    }
    std::ranges::sort(entries, {}, &FolderEntry::name);
    return entries;
}

// The path below the walked folder as the globs read it, with '/' between names.
std::string GlobPath(std::string_view path) {
    std::string below(path);
    std::ranges::replace(below, kSeparator, '/');
    return below;
}

class Walker {
public:
    Walker(SystemCalls& calls, const WalkRules& rules, TreeWalk& walk)
        : calls_(calls), rules_(rules), walk_(walk) {}

    // api_path: where the open folder stands, for its entries' paths; prefix: its path in the
    // walk, with its trailing separator ("" at the top).
    void Walk(int fd, const std::wstring& api_path, const std::string& prefix,
              const std::string& shown_path) {
        Result<std::vector<FolderEntry>> entries = ReadEntries(calls_, fd, shown_path);
        if (!entries) {
            walk_.failures.emplace_back(prefix, entries.error());
            return;
        }
        for (const FolderEntry& entry : entries.value()) {
            const std::string path = prefix + entry.name;
            const FolderRecord& record = entry.record;
            if (Widened(entry.name) != record.name) {
                // A name that is not valid UTF-16 (a lone surrogate) has no UTF-8 spelling that
                // would find the file again.
                walk_.failures.emplace_back(
                    path, Error{"read folder", shown_path,
                                "a name there is not valid Unicode; it is left as it is"});
                continue;
            }
            const bool link = IsNameLink(record.attributes, record.reparse_tag);
            if (IsFolder(record.attributes) && !link) {
                if (Excluded(path, true)) {
                    walk_.skipped.push_back({path + kSeparator, "excluded by --exclude"});
                } else {
                    WalkSubfolder(api_path + L'\\' + record.name, entry.name, path,
                                  shown_path + kSeparator + entry.name);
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
            if (link) {
                walk_.skipped.push_back({path, LinkReason(record.reparse_tag)});
                continue;
            }
            // Hidden and system files are files as any other.
            walk_.files.push_back(path);
        }
    }

    [[nodiscard]] bool IsOutputFolder(const FileInformation& information) const {
        return rules_.output_folders.contains(IdentityOf(information));
    }

    // The part of the walk's paths before the path below the walked folder ("src\").
    std::size_t top_length = 0;

private:
    [[nodiscard]] bool Excluded(const std::string& path, bool folder) const {
        if (rules_.exclude.empty()) {
            return false;
        }
        const std::string below = GlobPath(std::string_view(path).substr(top_length));
        return std::ranges::any_of(rules_.exclude, [&](const PathGlob& glob) {
            return glob.MatchesItself(below, folder);
        });
    }
    [[nodiscard]] bool Included(const std::string& path) const {
        if (rules_.include.empty()) {
            return true;
        }
        const std::string below = GlobPath(std::string_view(path).substr(top_length));
        return std::ranges::any_of(
            rules_.include, [&](const PathGlob& glob) { return glob.Matches(below, false); });
    }

    void WalkSubfolder(const std::wstring& api_path, const std::string& name,
                       const std::string& path, const std::string& shown_path) {
        if (IsVersionControlFolder(name)) {
            walk_.skipped.push_back({path + kSeparator, "a version-control folder; skipped"});
            return;
        }
        const UniqueFd fd(
            calls_, calls_.OpenHandle(api_path, kFolderAccess, kHeldSharing, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
        FileInformation information;
        if (!fd.valid() || calls_.GetInformation(fd.get(), &information) != 0) {
            walk_.failures.emplace_back(path + kSeparator,
                                        SystemError("open folder", shown_path, errno));
            return;
        }
        if (IsNameLink(information.attributes, information.reparse_tag)) {
            // Swapped in since the folder was listed: never followed.
            walk_.failures.emplace_back(
                path + kSeparator,
                Error{"open folder", shown_path, "a link stands there now; it is not followed"});
            return;
        }
        if (!IsFolder(information.attributes)) {
            walk_.failures.emplace_back(path + kSeparator,
                                        SystemError("open folder", shown_path, ENOTDIR));
            return;
        }
        if (IsOutputFolder(information)) {
            walk_.skipped.push_back({path + kSeparator, "the output folder; skipped"});
            return;
        }
        Walk(fd.get(), api_path, path + kSeparator, shown_path);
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
    std::wstring api_path;
    if (!ToApiPath(calls, folder_path, &api_path)) {
        return SystemError("open folder", folder_path, errno);
    }
    // The folder as named: a link there is followed, as any name given on the command line.
    const UniqueFd fd(calls, calls.OpenHandle(api_path, kFolderAccess, kHeldSharing, OPEN_EXISTING,
                                              FILE_FLAG_BACKUP_SEMANTICS));
    FileInformation information;
    if (!fd.valid() || calls.GetInformation(fd.get(), &information) != 0) {
        return SystemError("open folder", folder_path, errno);
    }
    if (!IsFolder(information.attributes)) {
        return SystemError("open folder", folder_path, ENOTDIR);
    }
    // Below it the walk goes from where the held folder stands, whatever led there.
    std::wstring final_path;
    if (calls.FinalPath(fd.get(), &final_path) != 0) {
        return SystemError("open folder", folder_path, errno);
    }
    while (final_path.ends_with(L'\\')) {
        final_path.pop_back(); // a drive's root, "\\?\C:\"
    }
    TreeWalk walk;
    Walker walker(calls, rules, walk);
    const std::string prefix = top.empty() ? std::string{} : top + kSeparator;
    walker.top_length = prefix.size();
    if (walker.IsOutputFolder(information)) {
        walk.skipped.push_back(
            {prefix.empty() ? folder_path : prefix, "the output folder; skipped"});
        return walk;
    }
    walker.Walk(fd.get(), final_path, prefix, folder_path);
    return walk;
}

} // namespace tarvel::files
