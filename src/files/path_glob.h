#pragma once
// The globs of --include and --exclude, as a .gitignore line reads (without "!"): a pattern
// without a separator matches a name at any depth ("*.txt"); one with a separator is anchored at
// the walked folder ("/top.txt", "docs/*.md"), where "**" stands for any number of folders
// ("docs/**", "**/build", "a/**/b"); a separator at the end matches folders only ("build/").
// "*", "?", "[...]" and "\" escapes as fnmatch(3) reads them, never across a separator. A path
// matches when it or a folder above it matches, as everything under an ignored folder is
// ignored.

#include <string>
#include <string_view>

namespace tarvel::files {

class PathGlob {
public:
    explicit PathGlob(std::string_view pattern);

    // path: below the walked folder ("sub/f.txt"); folder: whether it names a folder.
    [[nodiscard]] bool Matches(std::string_view path, bool folder) const;

    // Whether path itself matches, not a folder above it.
    [[nodiscard]] bool MatchesItself(std::string_view path, bool folder) const;

private:
    std::string pattern_; // without the leading and trailing separators
    bool anchored_ = false;
    bool folders_only_ = false;
};

} // namespace tarvel::files
