#include "files/path_glob.h"

#include <array>
#include <cctype>
#include <optional>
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

// Whether byte c is of the class named in "[:name:]".
bool InClass(std::string_view name, unsigned char c) {
    struct Class {
        std::string_view name;
        int (*test)(int);
    };
    static constexpr std::array<Class, 12> kClasses{{{"alnum", std::isalnum},
                                                     {"alpha", std::isalpha},
                                                     {"blank", std::isblank},
                                                     {"cntrl", std::iscntrl},
                                                     {"digit", std::isdigit},
                                                     {"graph", std::isgraph},
                                                     {"lower", std::islower},
                                                     {"print", std::isprint},
                                                     {"punct", std::ispunct},
                                                     {"space", std::isspace},
                                                     {"upper", std::isupper},
                                                     {"xdigit", std::isxdigit}}};
    for (const Class& each : kClasses) {
        if (each.name == name) {
            return each.test(c) != 0;
        }
    }
    return false;
}

// The bracket expression that opens at glob[at] ('['), against byte c: whether c is in it, and
// where the glob goes on after it; nothing when it is not closed (then '[' is itself).
std::optional<std::pair<bool, std::size_t>> MatchBracket(std::string_view glob, std::size_t at,
                                                         unsigned char c) {
    std::size_t i = at + 1;
    const bool negated = i < glob.size() && (glob[i] == '!' || glob[i] == '^');
    if (negated) {
        ++i;
    }
    bool found = false;
    for (bool first = true; i < glob.size(); first = false) {
        if (glob[i] == ']' && !first) {
            return std::pair{found != negated, i + 1};
        }
        if (glob.substr(i).starts_with("[:")) {
            const std::size_t close = glob.find(":]", i + 2);
            if (close != std::string_view::npos) {
                found = found || InClass(glob.substr(i + 2, close - i - 2), c);
                i = close + 2;
                continue;
            }
        }
        if (glob[i] == '\\' && i + 1 < glob.size()) {
            ++i;
        }
        const auto low = static_cast<unsigned char>(glob[i]);
        ++i;
        unsigned char high = low;
        if (i + 1 < glob.size() && glob[i] == '-' && glob[i + 1] != ']') {
            std::size_t end = i + 1;
            if (glob[end] == '\\' && end + 1 < glob.size()) {
                ++end;
            }
            high = static_cast<unsigned char>(glob[end]);
            i = end + 1;
        }
        // As git reads a range: its first byte is in the set even when it runs backwards.
        found = found || c == low || (low <= c && c <= high);
    }
    return std::nullopt;
}

// One step of a path against one step of a glob, byte by byte as fnmatch(3) reads it without
// flags in the C locale (and as git reads a .gitignore): '*' any run of bytes, '?' one byte,
// "[...]" one byte of a set ("[!...]" or "[^...]" of its complement; ranges, "[:alpha:]"), '\'
// takes the next byte as it is.
bool StepMatches(std::string_view glob, std::string_view name) {
    std::size_t g = 0;
    std::size_t n = 0;
    // Where the last '*' was, and the name's byte it took up to: on a mismatch it takes one more.
    std::optional<std::size_t> star_glob;
    std::size_t star_name = 0;
    while (n < name.size()) {
        if (g < glob.size()) {
            const char p = glob[g];
            if (p == '*') {
                star_glob = ++g;
                star_name = n;
                continue;
            }
            const auto c = static_cast<unsigned char>(name[n]);
            if (p == '?') {
                ++g;
                ++n;
                continue;
            }
            if (p == '[') {
                if (const auto bracket = MatchBracket(glob, g, c)) {
                    if (bracket->first) {
                        g = bracket->second;
                        ++n;
                        continue;
                    }
                } else if (c == '[') {
                    ++g;
                    ++n;
                    continue;
                }
            } else {
                const std::size_t literal = p == '\\' && g + 1 < glob.size() ? g + 1 : g;
                if (static_cast<unsigned char>(glob[literal]) == c) {
                    g = literal + 1;
                    ++n;
                    continue;
                }
            }
        }
        if (!star_glob) {
            return false;
        }
        g = *star_glob;
        n = ++star_name;
    }
    while (g < glob.size() && glob[g] == '*') {
        ++g;
    }
    return g == glob.size();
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
        return StepMatches(pattern_, cut == std::string_view::npos ? path : path.substr(cut + 1));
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
