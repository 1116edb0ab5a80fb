#include "files/path_glob.h"

#include <fnmatch.h>
#include <vector>

namespace tarvel::files {
namespace {

std::vector<std::string> Steps(std::string_view path) {
    std::vector<std::string> steps;
    std::size_t at = 0;
    while (at <= path.size()) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        steps.emplace_back(path.substr(at, end - at));
        at = end + 1;
    }
    return steps;
}

bool StepMatches(const std::string& glob, const std::string& name) {
    return fnmatch(glob.c_str(), name.c_str(), 0) == 0;
}

// The pattern's steps from p on against the path's from n on; "**" takes any number of steps,
// at least one when it ends the pattern ("docs/**" is what lies in docs, not docs itself).
bool StepsMatch(const std::vector<std::string>& glob, std::size_t p,
                const std::vector<std::string>& path, std::size_t n) {
    if (p == glob.size()) {
        return n == path.size();
    }
    if (glob[p] == "**") {
        if (p + 1 == glob.size()) {
            return n < path.size();
        }
        for (std::size_t skip = n; skip <= path.size(); ++skip) {
            if (StepsMatch(glob, p + 1, path, skip)) {
                return true;
            }
        }
        return false;
    }
    return n < path.size() && StepMatches(glob[p], path[n]) && StepsMatch(glob, p + 1, path, n + 1);
}

} // namespace

PathGlob::PathGlob(std::string_view pattern) {
    if (pattern.size() > 1 && pattern.ends_with('/')) {
        folders_only_ = true;
        pattern.remove_suffix(1);
    }
    anchored_ = pattern.find('/') != std::string_view::npos;
    if (pattern.starts_with('/')) {
        pattern.remove_prefix(1);
    }
    pattern_ = pattern;
}

bool PathGlob::MatchesItself(std::string_view path, bool folder) const {
    if (folders_only_ && !folder) {
        return false;
    }
    if (!anchored_) {
        const std::size_t cut = path.rfind('/');
        return StepMatches(
            pattern_, std::string(cut == std::string_view::npos ? path : path.substr(cut + 1)));
    }
    return StepsMatch(Steps(pattern_), 0, Steps(path), 0);
}

bool PathGlob::Matches(std::string_view path, bool folder) const {
    for (std::size_t cut = path.find('/'); cut != std::string_view::npos;
         cut = path.find('/', cut + 1)) {
        if (MatchesItself(path.substr(0, cut), true)) {
            return true;
        }
    }
    return MatchesItself(path, folder);
}

} // namespace tarvel::files
