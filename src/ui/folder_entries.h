#pragma once
// -r: a folder among the file arguments stands for the regular files under it. Each becomes an
// input entry whose name is its path under the walked folder's parent ("src/sub/f.txt"), so its
// copy keeps that path under the output folder, as cp -r puts it.

#include "files/tree_walk.h"
#include "ui/run_report.h"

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

// Adds the entries of the files under the folder at path (absolute, or relative as given), as
// given on the command line as argument (on Windows a full path, with "\." kept at its end where
// the typed argument ended in a "." or ".." step). What is passed over goes into seed.skipped, a
// folder that cannot be read into seed.failures. output_folder: passed over where it lies in the
// tree (empty: none). git: asked what it ignores where the folder lies in a git work tree (nullptr:
// --no-ignore); answers false when git could not be run, and then nothing is taken as ignored.
// globs: the rules of --include and --exclude (see GlobRules).
// copy_binary_unchanged: the copies of the files that look binary are to be the files byte for
// byte (see FrmMain::CopyBinaryUnchanged).
bool AddFolderArgument(FrmMain& form, files::SystemCalls& calls, const std::string& argument,
                       const std::string& path, const std::string& output_folder,
                       files::GitListing* git, const files::WalkRules& globs, RunReport& seed,
                       bool copy_binary_unchanged);

// The walking rules of --include and --exclude.
[[nodiscard]] files::WalkRules GlobRules(const std::vector<std::string>& include,
                                         const std::vector<std::string>& exclude);

} // namespace tarvel::ui
