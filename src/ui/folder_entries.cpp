#include "ui/folder_entries.h"

#include "files/file_access.h"
#include "files/git_listing.h"
#include "files/system_calls.h"
#include "files/tree_walk.h"
#include "platform/path_separator.h"
#include "ui/frm_main.h"
#include "ui/input_entry.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tarvel::ui {
namespace {

constexpr char kSeparator = platform::kPathSeparator;

// Whether path is a root folder: "/", or on Windows a drive's "C:\".
bool IsRoot(const std::string& path) {
#ifdef _WIN32
    return path.size() == 3 && path[1] == ':' && path[2] == kSeparator;
#else
    return path == "/";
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

} // namespace

files::WalkRules GlobRules(const std::vector<std::string>& include,
                           const std::vector<std::string>& exclude) {
    files::WalkRules rules;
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

bool AddFolderArgument(FrmMain& form, files::SystemCalls& calls, const std::string& argument,
                       const std::string& path, const std::string& output_folder,
                       files::GitListing* git, const files::WalkRules& globs, RunReport& seed,
                       bool copy_binary_unchanged) {
    const std::string folder = WithoutTrailingSeparators(path);
    std::string parent;
    std::string top;
    if (StandsForItsContents(argument)) {
        parent = IsRoot(folder) ? folder : folder + kSeparator;
    } else {
        const std::size_t cut = folder.rfind(kSeparator);
        parent =
            cut == std::string::npos ? std::string{'.', kSeparator} : folder.substr(0, cut + 1);
        top = cut == std::string::npos ? folder : folder.substr(cut + 1);
    }

    files::WalkRules rules = globs;
    if (!output_folder.empty()) {
        const auto identity = files::FileAccess(calls).Identity(output_folder);
        if (identity && identity.value()) {
            rules.output_folders.insert(*identity.value());
        }
    }
    files::Result<files::TreeWalk> walked = files::WalkTree(calls, path, top, rules);
    if (!walked) {
        seed.failures.push_back({argument, path, walked.error()});
        return true;
    }
    files::TreeWalk& walk = walked.value();
    const files::GitListing::Answer listing =
        git != nullptr ? git->LookUp(path) : files::GitListing::Answer::kNoWorkTree;
    for (files::WalkedEntry& skipped : walk.skipped) {
        seed.skipped.push_back({.name = skipped.path,
                                .input_path = parent + skipped.path,
                                .reason = std::move(skipped.reason),
                                .while_walking = true});
    }
    for (auto& [name, error] : walk.failures) {
        seed.failures.push_back({name, parent + name, std::move(error)});
    }
    if (listing == files::GitListing::Answer::kTaken) {
        // The paths below the walked folder, as git knows them from there.
        const std::size_t below = top.empty() ? 0 : top.size() + 1;
        std::erase_if(walk.files, [&](const std::string& file) {
            if (git->Of(GitPath(file.substr(below))) != files::GitListing::Answer::kIgnored) {
                return false;
            }
            seed.skipped.push_back({.name = file,
                                    .input_path = parent + file,
                                    .reason = "ignored by git (--no-ignore takes it)",
                                    .while_walking = true});
            return true;
        });
    }
    if (copy_binary_unchanged) {
        const std::string entry_folder = parent.empty() || parent.back() != platform::kPathSeparator
                                             ? parent + platform::kPathSeparator
                                             : parent;
        for (const std::string& file : walk.files) {
            form.CopyBinaryUnchanged(ui::MakeInputEntry(entry_folder, file));
        }
    }
    form.AddInputEntries(parent, walk.files, static_cast<std::int32_t>(walk.files.size()));
    return listing != files::GitListing::Answer::kNoGit;
}

} // namespace tarvel::ui
