#include "app/info_command.h"

#include "app/quoted_name.h"
#include "app/report_lines.h"
#include "convert/line_break_census.h"
#include "files/file_access.h"
#include "files/git_listing.h"
#include "files/system_calls.h"
#include "files/tree_walk.h"
#include "platform/path_separator.h"
#include "ui/folder_entries.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvel::app {
namespace {

constexpr int kExitFailures = 1;
constexpr const char* kGap = "  ";

struct Row {
    std::string file; // quoted for the terminal
    convert::LineBreakCensus census;
};

// The header and every row: the counts right-aligned, "yes"/"no", the encoding and the file name
// left-aligned, the name last so that a long one moves nothing.
void PrintTable(std::ostream& out, const std::vector<Row>& rows) {
    const std::array<std::string, 3> count_headers = {"CRLF", "lone LF", "lone CR"};
    const std::string binary_header = "binary";
    std::size_t encoding_width = std::string_view("encoding").size();
    for (const Row& row : rows) {
        encoding_width =
            std::max(encoding_width, convert::EncodingName(row.census.encoding).size());
    }
    std::array<std::size_t, 3> widths{};
    for (std::size_t c = 0; c < widths.size(); ++c) {
        widths[c] = count_headers[c].size();
    }
    std::vector<std::array<std::string, 3>> counts;
    counts.reserve(rows.size());
    for (const Row& row : rows) {
        const convert::LineBreakCensus& census = row.census;
        counts.push_back({std::to_string(census.crlf), std::to_string(census.lone_lf),
                          std::to_string(census.lone_cr)});
        for (std::size_t c = 0; c < widths.size(); ++c) {
            widths[c] = std::max(widths[c], counts.back()[c].size());
        }
    }
    const auto right = [](const std::string& text, std::size_t width) {
        return std::string(width - text.size(), ' ') + text;
    };
    const auto left = [](const std::string& text, std::size_t width) {
        return text + std::string(width - text.size(), ' ');
    };
    for (std::size_t c = 0; c < widths.size(); ++c) {
        out << right(count_headers[c], widths[c]) << kGap;
    }
    out << binary_header << kGap << left("encoding", encoding_width) << kGap << "file\n";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < widths.size(); ++c) {
            out << right(counts[r][c], widths[c]) << kGap;
        }
        out << left(rows[r].census.looks_binary ? "yes" : "no", binary_header.size()) << kGap
            << left(std::string(convert::EncodingName(rows[r].census.encoding)), encoding_width)
            << kGap << rows[r].file << '\n';
    }
}

// The files to count: each as given, or with -r, for a folder, the regular files under it by
// the walking rules of a conversion, named as the argument leads to them ("src/sub/f.txt").
// What the walk passes over is named with -v, what it cannot read always.
std::vector<std::string> FilesToCount(const Command& command, files::SystemCalls& calls,
                                      std::ostream& err, bool& failed) {
    constexpr char kSeparator = platform::kPathSeparator;
    if (!command.recursive) {
        return command.files;
    }
    std::vector<std::string> found;
    files::GitListing git(calls);
    bool said_no_git = false;
    const files::WalkRules globs = ui::GlobRules(command.include, command.exclude);
    for (const std::string& file : command.files) {
        if (!files::FileAccess(calls).FolderExists(file)) {
            found.push_back(file);
            continue;
        }
        std::string top = file;
        while (top.size() > 1 && top.back() == kSeparator) {
            top.pop_back();
        }
        files::Result<files::TreeWalk> walk = files::WalkTree(calls, file, top, globs);
        if (!walk) {
            err << FailureLine(file, walk.error()) << '\n';
            failed = true;
            continue;
        }
        const files::GitListing::Answer listing =
            command.no_ignore ? files::GitListing::Answer::kNoWorkTree : git.LookUp(file);
        if (listing == files::GitListing::Answer::kNoGit && !std::exchange(said_no_git, true)) {
            err << "tarvel: git could not be run: ignore files are not read, and every file of "
                   "the trees is counted\n";
        }
        if (listing == files::GitListing::Answer::kTaken) {
            std::erase_if(walk.value().files, [&](const std::string& found_file) {
                // git names the files with '/' between names, on Windows too.
                std::string below = found_file.substr(top.size() + 1);
                std::ranges::replace(below, kSeparator, '/');
                if (git.Of(below) != files::GitListing::Answer::kIgnored) {
                    return false;
                }
                walk.value().skipped.push_back(
                    {found_file, "ignored by git (--no-ignore takes it)"});
                return true;
            });
        }
        for (const files::WalkedEntry& skipped : walk.value().skipped) {
            if (command.verbose) {
                err << "tarvel: " << QuotedName(skipped.path, NameQuoting::kLeadingName) << ": "
                    << skipped.reason << '\n';
            }
        }
        for (const auto& [name, error] : walk.value().failures) {
            err << FailureLine(name, error) << '\n';
            failed = true;
        }
        found.insert(found.end(), walk.value().files.begin(), walk.value().files.end());
    }
    return found;
}

} // namespace

int RunInfo(const Command& command, files::SystemCalls& calls, std::ostream& out,
            std::ostream& err) {
    files::FileAccess files(calls);
    std::vector<Row> rows;
    bool failed = false;
    for (const std::string& file : FilesToCount(command, calls, err, failed)) {
        files::Result<convert::LineBreakCensus> census = convert::TakeLineBreakCensus(files, file);
        if (!census) {
            err << FailureLine(file, census.error()) << '\n';
            failed = true;
            continue;
        }
        rows.push_back({QuotedName(file, NameQuoting::kWhenNeeded), census.value()});
    }
    if (!rows.empty()) {
        PrintTable(out, rows);
    }
    out << std::flush;
    return failed ? kExitFailures : 0;
}

} // namespace tarvel::app
