#pragma once
// What git ignores, asked of git itself: for a folder inside a git work tree, the files git
// would take (tracked, or untracked and not ignored: `git ls-files --cached --others
// --exclude-standard`), listed once per work tree. git runs with its arguments as given, never
// through a shell (see run_process.h).

#include <map>
#include <set>
#include <string>

namespace tarvel::files {

class SystemCalls;

class GitListing {
public:
    explicit GitListing(SystemCalls& calls) : calls_(calls) {}

    enum class Answer { kTaken, kIgnored, kNoWorkTree, kNoGit };

    // Looks folder up (a path as the user gave it): whether it lies in a work tree, and if so
    // lists that work tree, once. Answers kNoGit when git could not be run.
    Answer LookUp(const std::string& folder);

    // For a file under the folder last looked up (its path below that folder, "sub/f.txt"):
    // taken or ignored; kNoWorkTree when that folder lies in none.
    [[nodiscard]] Answer Of(const std::string& path_below) const;

private:
    struct WorkTree {
        std::set<std::string> files; // paths from the work tree's top, as git lists them
    };

    SystemCalls& calls_;
    std::map<std::string, WorkTree> work_trees_; // by the top's path
    const WorkTree* current_ = nullptr;
    std::string prefix_; // the folder's path below its work tree's top, "src/" ("" at the top)
};

} // namespace tarvel::files
