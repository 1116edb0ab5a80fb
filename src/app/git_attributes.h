#pragma once
// What .gitattributes say of files' line breaks, asked of git itself: `git check-attr -z
// --stdin eol text`, one process per work tree for all the files of one lookup. Which work tree
// a folder lies in is asked of git too (`git rev-parse`), at most once per folder; on Linux a
// plain subfolder of a folder already asked (no link, no .git or HEAD of its own, the same file
// system) lies where its parent does, so that a tree of many folders costs a few processes. git
// runs with its arguments as an array, never through a shell. Does not read .editorconfig.

#include "app/line_break_policy.h"

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tarvel::app {

class GitAttributes {
public:
    explicit GitAttributes(files::SystemCalls& calls);

    // For each path (relative to the current folder, or absolute): kLf or kCrLf for eol=lf or
    // eol=crlf, kLeaveAlone for -text (and binary, which unsets text), kUnspecified where nothing
    // is said, or only text or text=auto (git then leaves the line break to its own settings),
    // and for a file outside any work tree.
    [[nodiscard]] std::vector<WantedLineBreak> Look(std::span<const std::string> paths);

    // What could not be asked (git missing, check-attr failing), each said once.
    [[nodiscard]] const std::vector<std::string>& troubles() const { return troubles_; }

private:
    struct Place {
        bool in_work_tree = false;
        std::string top;    // as git names it
        std::string prefix; // the folder below the top, "src/" ("" at the top)
        // The file system the folder is on, for its subfolders; nothing when it is unknown.
        std::optional<unsigned long long> device;
    };

    const Place& PlaceOf(const std::string& folder);
    [[nodiscard]] std::optional<Place> Derived(const std::string& folder);
    [[nodiscard]] Place Asked(const std::string& folder);
    void SayOnce(std::string line);

    files::SystemCalls& calls_;
    bool derive_; // false where git's discovery is steered from the environment
    bool git_missing_ = false;
    std::map<std::string, Place> places_; // by folder as given
    std::vector<std::string> troubles_;
};

} // namespace tarvel::app
