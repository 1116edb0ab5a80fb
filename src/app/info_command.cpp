#include "app/info_command.h"

#include "app/batch_mode.h"
#include "app/census_run.h"
#include "app/line_break_policy.h"
#include "app/line_break_verdict.h"
#include "app/policy_notes.h"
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
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvel::app {
namespace {

constexpr int kExitFailures = 1;
constexpr const char* kGap = "  ";

struct Row {
    std::string file; // as given
    convert::LineBreakCensus census;
    WantedOf wanted;
};

// The encoding column: the mark's encoding, or for a file without one the encoding given for it,
// named as --encoding names it: "utf-16le (given)".
std::string EncodingLabel(const convert::LineBreakCensus& census) {
    if (census.encoding_given) {
        return std::string(convert::GivenEncodingName(census.encoding)) + " (given)";
    }
    return std::string(convert::EncodingName(census.encoding));
}

// The fields of a row but its file, in the order of the header.
std::vector<std::string> Fields(const Row& row) {
    const convert::LineBreakCensus& census = row.census;
    const WantedOf& wanted = row.wanted;
    std::string line_break = "-";
    if (wanted.leave_alone) {
        line_break = "keep";
    } else if (wanted.line_break) {
        line_break = *wanted.line_break == LineBreakKind::kLf ? "lf" : "crlf";
    }
    return {std::to_string(census.crlf),
            std::to_string(census.lone_lf),
            std::to_string(census.lone_cr),
            census.looks_binary ? "yes" : "no",
            EncodingLabel(census),
            std::string(VerdictName(VerdictOf(census))),
            line_break,
            wanted.from.empty() ? "-" : wanted.from};
}

// The header and every row: the counts right-aligned, the words and the file name left-aligned,
// the name last so that a long one moves nothing.
void PrintTable(std::ostream& out, const std::vector<Row>& rows) {
    const std::array<std::string_view, 8> headers = {"CRLF",     "lone LF", "lone CR", "binary",
                                                     "encoding", "verdict", "wanted",  "from"};
    constexpr std::size_t kCounts = 3; // right-aligned
    std::vector<std::vector<std::string>> cells;
    cells.reserve(rows.size());
    std::array<std::size_t, headers.size()> widths{};
    for (std::size_t c = 0; c < headers.size(); ++c) {
        widths[c] = headers[c].size();
    }
    for (const Row& row : rows) {
        cells.push_back(Fields(row));
        for (std::size_t c = 0; c < headers.size(); ++c) {
            widths[c] = std::max(widths[c], cells.back()[c].size());
        }
    }
    const auto cell = [&](std::string_view text, std::size_t c) {
        const std::string pad(widths[c] - text.size(), ' ');
        return c < kCounts ? pad + std::string(text) : std::string(text) + pad;
    };
    for (std::size_t c = 0; c < headers.size(); ++c) {
        out << cell(headers[c], c) << kGap;
    }
    out << "file\n";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < headers.size(); ++c) {
            out << cell(cells[r][c], c) << kGap;
        }
        out << QuotedName(rows[r].file, NameQuoting::kWhenNeeded) << '\n';
    }
}

// For scripts: the same fields, a tab after each, then the file. Each line ends in a line break,
// the file's name quoted as in the table so that it holds no tab or line break; under -0 each
// ends in a NUL instead, and the name is as it is.
void PrintPorcelain(std::ostream& out, const std::vector<Row>& rows, bool null_terminated) {
    for (const Row& row : rows) {
        for (const std::string& field : Fields(row)) {
            out << field << '\t';
        }
        if (null_terminated) {
            out << row.file << '\0';
        } else {
            out << QuotedName(row.file, NameQuoting::kWhenNeeded) << '\n';
        }
    }
}

} // namespace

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
        // git is asked while the tree is walked: starting it takes a few milliseconds. Not beside
        // a walk of one thread, which has one processor or few descriptors to spare.
        std::future<files::GitListing::Answer> asked;
        if (!command.no_ignore && globs.threads > 1) {
            asked = std::async(std::launch::async, [&git, &file] { return git.LookUp(file); });
        }
        files::Result<files::TreeWalk> walk = files::WalkTree(calls, file, top, globs);
        if (!walk) {
            err << FailureLine(file, walk.error()) << '\n';
            failed = true;
            continue;
        }
        const files::GitListing::Answer listing = asked.valid() ? asked.get()
                                                  : command.no_ignore
                                                      ? files::GitListing::Answer::kNoWorkTree
                                                      : git.LookUp(file);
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

int RunInfo(const Command& command, files::SystemCalls& calls, PolicyLookup& policies,
            std::ostream& out, std::ostream& err) {
    std::vector<Row> rows;
    bool failed = false;
    const std::vector<std::string> names = FilesToCount(command, calls, err, failed);
    std::vector<files::Result<convert::LineBreakCensus>> censuses;
    const std::vector<FilePolicy> found = LookUpPoliciesMeanwhile(policies, names, err, [&] {
        censuses = TakeCensuses(calls, names, JobsFor(command), command.given_encoding);
    });
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!censuses[i]) {
            err << FailureLine(names[i], censuses[i].error()) << '\n';
            failed = true;
            continue;
        }
        rows.push_back(
            {names[i], censuses[i].value(), WantedFor(found[i], WantedEol::kPolicy, false)});
    }
    if (command.porcelain) {
        PrintPorcelain(out, rows, command.null_separated);
    } else if (!rows.empty()) {
        PrintTable(out, rows);
    }
    out << std::flush;
    return failed ? kExitFailures : 0;
}

int RunInfo(const Command& command, files::SystemCalls& calls, std::ostream& out,
            std::ostream& err) {
    const std::unique_ptr<PolicyLookup> policies = MakeRepositoryPolicies(calls);
    return RunInfo(command, calls, *policies, out, err);
}

} // namespace tarvel::app
