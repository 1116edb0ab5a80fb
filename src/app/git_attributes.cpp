#include "app/git_attributes.h"

#include "app/quoted_name.h"
#include "files/run_process.h"
#include "files/system_calls.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <unordered_map>
#include <utility>

#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace tarvel::app {
namespace {

#ifdef _WIN32
constexpr std::string_view kSeparators = "\\/";
#else
constexpr std::string_view kSeparators = "/";
#endif

struct SplitPath {
    std::string folder; // "." for a bare name
    std::string name;   // empty when the path names no file ("dir/", "..")
};

SplitPath Split(const std::string& path) {
    const std::size_t cut = path.find_last_of(kSeparators);
    if (cut == std::string::npos) {
        return {".", path};
    }
    SplitPath split{path.substr(0, cut == 0 ? 1 : cut), path.substr(cut + 1)};
#ifdef _WIN32
    // "C:\f.txt": the folder is the drive's root, "C:\".
    if (split.folder.size() == 2 && split.folder[1] == ':') {
        split.folder += '\\';
    }
#endif
    return split;
}

bool NamesAFile(std::string_view name) {
    return !name.empty() && name != "." && name != "..";
}

// git's discovery of the work tree can be steered from outside (GIT_DIR, a ceiling, ...); then
// every folder is asked.
bool DiscoveryIsPlain() {
    for (const char* name : {"GIT_DIR", "GIT_WORK_TREE", "GIT_COMMON_DIR",
                             "GIT_CEILING_DIRECTORIES", "GIT_DISCOVERY_ACROSS_FILESYSTEM"}) {
        if (std::getenv(name) != nullptr) {
            return false;
        }
    }
    return true;
}

std::string_view Field(std::string_view out, std::size_t& at) {
    const std::size_t end = std::min(out.find('\0', at), out.size());
    const std::string_view field = out.substr(at, end - at);
    at = end + 1;
    return field;
}

// What one path's eol and text say.
WantedLineBreak Wanted(std::string_view eol, std::string_view text) {
    if (text == "unset") {
        return WantedLineBreak::kLeaveAlone;
    }
    if (eol == "lf") {
        return WantedLineBreak::kLf;
    }
    if (eol == "crlf") {
        return WantedLineBreak::kCrLf;
    }
    return WantedLineBreak::kUnspecified;
}

} // namespace

GitAttributes::GitAttributes(files::SystemCalls& calls)
    : calls_(calls), derive_(DiscoveryIsPlain()) {}

void GitAttributes::SayOnce(std::string line) {
    if (std::find(troubles_.begin(), troubles_.end(), line) == troubles_.end()) {
        troubles_.push_back(std::move(line));
    }
}

std::optional<GitAttributes::Place> GitAttributes::Derived(const std::string& folder) {
#ifdef _WIN32
    (void)folder;
    return std::nullopt;
#else
    if (!derive_ || folder == "/") {
        return std::nullopt;
    }
    std::string trimmed = folder;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    const SplitPath split = Split(trimmed);
    if (!NamesAFile(split.name) || split.name == ".git" || split.folder == trimmed) {
        return std::nullopt;
    }
    const Place& parent = PlaceOf(split.folder);
    if (!parent.device) {
        return std::nullopt;
    }
    struct stat status {};
    if (calls_.Fstatat(AT_FDCWD, trimmed.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(status.st_mode) || status.st_dev != *parent.device) {
        return std::nullopt;
    }
    // A repository of its own starts here: a .git (folder or file), or a bare one.
    for (const char* mark : {"/.git", "/HEAD"}) {
        struct stat marked {};
        if (calls_.Fstatat(AT_FDCWD, (trimmed + mark).c_str(), &marked, AT_SYMLINK_NOFOLLOW) == 0 ||
            errno != ENOENT) {
            return std::nullopt;
        }
    }
    Place place = parent;
    if (place.in_work_tree) {
        place.prefix += split.name + '/';
    }
    place.device = status.st_dev;
    return place;
#endif
}

GitAttributes::Place GitAttributes::Asked(const std::string& folder) {
    Place place;
    if (git_missing_) {
        return place;
    }
    const std::optional<files::ProcessOutput> where = files::RunProcess(
        calls_, {"git", "-C", folder, "rev-parse", "--show-toplevel", "--show-prefix"});
    if (!where) {
        git_missing_ = true;
        SayOnce("git could not be run: .gitattributes are not read");
        return place;
    }
#ifndef _WIN32
    struct stat status {};
    if (calls_.Stat(folder.c_str(), &status) == 0) {
        place.device = status.st_dev;
    }
#endif
    // Outside a work tree, in a .git folder, or in a repository git will not trust: nothing is
    // said of the folder's files. Two lines, the top and the prefix; a name holding a line break
    // makes more, and then the prefix is asked alone.
    const std::string& out = where->out;
    const std::size_t first_end = out.find('\n');
    if (where->status != 0 || first_end == std::string::npos || first_end == 0 ||
        out.back() != '\n') {
        return place;
    }
    if (std::count(out.begin(), out.end(), '\n') == 2) {
        place.top = out.substr(0, first_end);
        place.prefix = out.substr(first_end + 1, out.size() - first_end - 2);
    } else {
        const std::optional<files::ProcessOutput> top =
            files::RunProcess(calls_, {"git", "-C", folder, "rev-parse", "--show-toplevel"});
        const std::optional<files::ProcessOutput> prefix =
            files::RunProcess(calls_, {"git", "-C", folder, "rev-parse", "--show-prefix"});
        if (!top || !prefix || top->status != 0 || prefix->status != 0 || top->out.empty() ||
            prefix->out.empty()) {
            return place;
        }
        place.top = top->out.substr(0, top->out.size() - 1);
        place.prefix = prefix->out.substr(0, prefix->out.size() - 1);
    }
    place.in_work_tree = true;
    return place;
}

const GitAttributes::Place& GitAttributes::PlaceOf(const std::string& folder) {
    if (const auto found = places_.find(folder); found != places_.end()) {
        return found->second;
    }
    std::optional<Place> place = Derived(folder);
    if (!place) {
        place = Asked(folder);
    }
    return places_.emplace(folder, std::move(*place)).first->second;
}

std::vector<WantedLineBreak> GitAttributes::Look(std::span<const std::string> paths) {
    std::vector<WantedLineBreak> wanted(paths.size(), WantedLineBreak::kUnspecified);
    // Per work tree, each path below its top once, in the order git answers them.
    struct Batch {
        std::string input;                                    // NUL-separated paths for --stdin -z
        std::vector<std::size_t> starts;                      // where each path starts in input
        std::unordered_map<std::string, std::size_t> numbers; // a path's place in input
        std::vector<WantedLineBreak> answers;
    };
    std::map<std::string, Batch> batches;
    // Which batch and which of its paths answers each lookup; the files of one folder mostly
    // come together, so its place is found once for them.
    std::vector<std::pair<Batch*, std::size_t>> answered_by(paths.size(), {nullptr, 0});
    std::string last_folder;
    const Place* place = nullptr;
    Batch* batch = nullptr;
    std::string below;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const SplitPath split = Split(paths[i]);
        if (!NamesAFile(split.name)) {
            continue;
        }
        if (place == nullptr || split.folder != last_folder) {
            last_folder = split.folder;
            place = &PlaceOf(split.folder);
            batch = place->in_work_tree ? &batches[place->top] : nullptr;
        }
        if (batch == nullptr) {
            continue;
        }
        below.assign(place->prefix).append(split.name);
        const auto [entry, added] = batch->numbers.try_emplace(below, batch->starts.size());
        if (added) {
            batch->starts.push_back(batch->input.size());
            batch->input.append(below).push_back('\0');
        }
        answered_by[i] = {batch, entry->second};
    }
    for (auto& [top, each] : batches) {
        each.answers.assign(each.starts.size(), WantedLineBreak::kUnspecified);
        const std::optional<files::ProcessOutput> answer = files::RunProcess(
            calls_, {"git", "-C", top, "check-attr", "-z", "--stdin", "eol", "text"}, each.input,
            // Its answers in full buffers, not one write per path.
            {"GIT_FLUSH=0"});
        if (!answer || answer->status != 0) {
            SayOnce("git check-attr failed in " + QuotedName(top, NameQuoting::kAlways) +
                    ": its .gitattributes are not read");
            continue;
        }
        // Each path's eol and text, as path NUL attribute NUL value NUL, the paths in the order
        // given; an answer out of that order ends the reading.
        const std::string_view out = answer->out;
        const std::string_view input = each.input;
        std::size_t at = 0;
        for (std::size_t n = 0; n < each.starts.size() && at < out.size(); ++n) {
            const std::size_t start = each.starts[n];
            const std::string_view path = input.substr(start, input.find('\0', start) - start);
            std::string_view eol;
            std::string_view text;
            bool in_order = true;
            for (int record = 0; record < 2 && in_order; ++record) {
                const std::string_view said_path = Field(out, at);
                const std::string_view attribute = Field(out, at);
                const std::string_view value = Field(out, at);
                in_order = said_path == path;
                (attribute == "eol" ? eol : text) = value;
            }
            if (!in_order) {
                SayOnce("git check-attr answered out of order in " +
                        QuotedName(top, NameQuoting::kAlways));
                break;
            }
            each.answers[n] = Wanted(eol, text);
        }
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (const auto [by, n] = answered_by[i]; by != nullptr) {
            wanted[i] = by->answers[n];
        }
    }
    return wanted;
}

} // namespace tarvel::app
