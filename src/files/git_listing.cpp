#include "files/git_listing.h"

#include "files/run_process.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace tarvel::files {
namespace {

// Runs git with args (no shell), its standard output read whole. Nothing when git could not be
// started.
std::optional<ProcessOutput> RunGit(SystemCalls& calls, std::vector<std::string> args) {
    args.insert(args.begin(), "git");
    return RunProcess(calls, std::move(args));
}

} // namespace

GitListing::Answer GitListing::LookUp(const std::string& folder) {
    current_ = nullptr;
    prefix_.clear();
    const std::optional<ProcessOutput> where =
        RunGit(calls_, {"-C", folder, "rev-parse", "--show-toplevel", "--show-prefix"});
    if (!where) {
        return Answer::kNoGit;
    }
    // Outside a work tree (or in a .git folder, or a repository git will not trust): nothing is
    // ignored.
    const std::size_t first_end = where->out.find('\n');
    if (where->status != 0 || first_end == std::string::npos || first_end == 0) {
        return Answer::kNoWorkTree;
    }
    const std::string top = where->out.substr(0, first_end);
    std::string prefix = where->out.substr(first_end + 1);
    if (!prefix.empty() && prefix.back() == '\n') {
        prefix.pop_back();
    }
    auto found = work_trees_.find(top);
    if (found == work_trees_.end()) {
        const std::optional<ProcessOutput> listed = RunGit(
            calls_, {"-C", top, "ls-files", "-z", "--cached", "--others", "--exclude-standard"});
        if (!listed) {
            return Answer::kNoGit;
        }
        if (listed->status != 0) {
            return Answer::kNoWorkTree;
        }
        WorkTree tree;
        for (std::size_t at = 0; at < listed->out.size();) {
            const std::size_t end = std::min(listed->out.find('\0', at), listed->out.size());
            tree.files.insert(listed->out.substr(at, end - at));
            at = end + 1;
        }
        found = work_trees_.emplace(top, std::move(tree)).first;
    }
    current_ = &found->second;
    prefix_ = std::move(prefix);
    return Answer::kTaken;
}

GitListing::Answer GitListing::Of(const std::string& path_below) const {
    if (current_ == nullptr) {
        return Answer::kNoWorkTree;
    }
    const std::string path = prefix_ + path_below;
    if (current_->files.contains(path)) {
        return Answer::kTaken;
    }
    // A work tree of its own inside (a submodule, listed by its folder's name; an untracked
    // repository, listed with a separator at the end): git does not look in, and neither does
    // this listing.
    for (std::size_t cut = path.find('/'); cut != std::string::npos;
         cut = path.find('/', cut + 1)) {
        if (current_->files.contains(path.substr(0, cut)) ||
            current_->files.contains(path.substr(0, cut + 1))) {
            return Answer::kTaken;
        }
    }
    return Answer::kIgnored;
}

} // namespace tarvel::files
