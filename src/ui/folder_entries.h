#pragma once
// -r: a folder among the file arguments stands for the regular files under it, and so does a
// folder dropped on the window. Each becomes an input entry whose name is its path under the
// walked folder's parent ("src/sub/f.txt"), so its copy keeps that path under the output
// folder, as cp -r puts it.

#include "files/tree_walk.h"
#include "ui/folder_listing.h"
#include "ui/run_report.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvel::files {
class GitListing;
class SystemCalls;
} // namespace tarvel::files

namespace tarvel::ui {

class FrmMain;

// Whether path (as given, a link followed) names a folder.
[[nodiscard]] bool NamesAFolder(files::SystemCalls& calls, const std::string& path);

// What the folder at path (absolute, or relative as given), given on the command line as
// argument, stands for. output_folder: passed over where it lies in the tree (empty: none).
// git: asked what it ignores where the folder lies in a git work tree (nullptr: --no-ignore).
// globs: the rules of --include and --exclude (see GlobRules).
[[nodiscard]] FolderListing ListFolder(files::SystemCalls& calls, const std::string& argument,
                                       const std::string& path, const std::string& output_folder,
                                       files::GitListing* git, const files::WalkRules& globs);

// What a folder dropped on the window stands for: its files by the same rules as -r without
// --include, --exclude or --no-ignore, each named by its path under the folder's parent. path
// must be absolute, as a file manager gives it (else nothing is listed). Once stopped() holds,
// the walk opens and reads no more folders: what it answers then is to be thrown away. Any
// thread; calls must be safe to use from it.
[[nodiscard]] FolderListing ListDroppedFolder(files::SystemCalls& calls, const std::string& path,
                                              const std::string& output_folder,
                                              const std::function<bool()>& stopped);

// Adds the entries of the files under the folder at path (absolute, or relative as given), as
// given on the command line as argument (on Windows a full path, with "\." kept at its end where
// the typed argument ended in a "." or ".." step). What is passed over goes into seed.skipped, a
// folder that cannot be read into seed.failures. output_folder: passed over where it lies in the
// tree (empty: none). git: asked what it ignores where the folder lies in a git work tree (nullptr:
// --no-ignore); answers false when git could not be run, and then nothing is taken as ignored.
// globs: the rules of --include and --exclude (see GlobRules).
// copy_binary_unchanged: the copies of the files that look binary are to be the files byte for
// byte (see FrmMain::AddInputEntries).
bool AddFolderArgument(FrmMain& form, files::SystemCalls& calls, const std::string& argument,
                       const std::string& path, const std::string& output_folder,
                       files::GitListing* git, const files::WalkRules& globs, RunReport& seed,
                       bool copy_binary_unchanged);

// The walking rules of --include and --exclude, the folders read on a thread per processor the
// process may use (a few at most).
[[nodiscard]] files::WalkRules GlobRules(const std::vector<std::string>& include,
                                         const std::vector<std::string>& exclude);

} // namespace tarvel::ui
