/*
 * Reports which files a fix would change, as text and as an exit status. Names from the command
 * and its lists are joined first and settled into one vector by FilesToCount; policies and
 * censuses are then gathered for that vector, and a last loop pairs them by index. Output
 * therefore follows the order of the names, whichever census was done first. An unreadable list
 * ends the run before any file is read, while an unreadable file only marks the run as troubled.
 */
#include "app/check_command.h"

#include "app/batch_mode.h"
#include "app/census_run.h"
#include "app/info_command.h"
#include "app/line_break_verdict.h"
#include "app/name_list.h"
#include "app/policy_notes.h"
#include "app/quoted_name.h"
#include "app/report_lines.h"

#include <string>
#include <vector>

namespace tarvel::app {
namespace {

std::string ListName(const std::string& list, NameQuoting quoting) {
    return list == "-" ? std::string("standard input") : QuotedName(list, quoting);
}

// The names of the lists of --files-from after the command's own; nothing when a list cannot
// be read to its end, which checks nothing: part of what was asked would pass for all of it.
bool AddListedNames(const Command& command, files::SystemCalls& calls, int in, std::ostream& err,
                    std::vector<std::string>& names) {
    const NameSeparator separator =
        command.null_separated ? NameSeparator::kNul : NameSeparator::kLineBreak;
    for (const std::string& list : command.files_from) {
        // Declared outside the branch so that an opened list stays open while ReadNameList reads
        // it; for "-" it stays empty and the caller's descriptor is read instead.
        files::UniqueFd own;
        if (list != "-") {
            files::Result<files::UniqueFd> opened = OpenNameList(calls, list);
            if (!opened) {
                err << "tarvel: cannot open " << ListName(list, NameQuoting::kAlways) << ": "
                    << opened.error().reason << "; nothing was checked\n";
                return false;
            }
            own = std::move(opened).value();
        }
        const auto added =
            ReadNameList(calls, list == "-" ? in : own.get(), list, separator,
                         [&names](std::string name) { names.push_back(std::move(name)); });
        if (!added) {
            err << "tarvel: cannot read " << ListName(list, NameQuoting::kAlways) << ": "
                << added.error().reason << "; nothing was checked\n";
            return false;
        }
        // Empty names are reported by their number but do not fail the list, so they leave the
        // exit status alone.
        for (const std::int64_t number : added.value()) {
            err << "tarvel: " << ListName(list, NameQuoting::kLeadingName) << ": name " << number
                << " is empty; skipped\n";
        }
    }
    return true;
}

} // namespace

int RunCheck(const Command& command, files::SystemCalls& calls, PolicyLookup& policies, int in,
             std::ostream& out, std::ostream& err) {
    Command named = command;
    if (!AddListedNames(command, calls, in, err, named.files)) {
        return kCheckTrouble;
    }
    bool trouble = false;
    const std::vector<std::string> names = FilesToCount(named, calls, err, trouble);
    std::vector<files::Result<convert::LineBreakCensus>> censuses;
    // The callback fills censuses, so they may be read only after this call returns. The loop
    // below relies on found and censuses each having one element per name, in the same order.
    const std::vector<FilePolicy> found = LookUpPoliciesMeanwhile(policies, names, err, [&] {
        censuses = TakeCensuses(calls, names, JobsFor(command), command.given_encoding);
    });
    bool would_change = false;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!censuses[i]) {
            err << FailureLine(names[i], censuses[i].error()) << '\n';
            trouble = true;
            continue;
        }
        const std::string reason =
            CheckReason(censuses[i].value(), WantedFor(found[i], command.eol, command.add_eol));
        if (reason.empty()) {
            continue;
        }
        // Set before the -q test, so that a quiet run still answers through its exit status.
        would_change = true;
        if (command.quiet) {
            continue;
        }
        if (command.null_separated) {
            out << names[i] << '\0';
        } else {
            out << QuotedName(names[i], NameQuoting::kLeadingName) << ": " << reason << '\n';
        }
    }
    out << std::flush;
    // Trouble outranks a change: with one unreadable file and one that would change, the second is
    // still printed but the status is 2, not 1.
    if (trouble) {
        return kCheckTrouble;
    }
    return would_change ? kCheckSomeWouldChange : kCheckNothingToChange;
}

} // namespace tarvel::app
