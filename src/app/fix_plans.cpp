/*
 * Decides once for each file of a run what its line breaks should become, then carries that
 * decision out file by file. Make must run first: it combines the policies with the command's
 * options, counts line breaks where the decision depends on them, and stores a plan or an error
 * under the path. Copy and InPlace look the entry up by that same path string and either leave the
 * content as it is or convert it to the planned line break.
 */
#include "app/fix_plans.h"

#include "app/census_run.h"
#include "app/policy_notes.h"
#include "app/quoted_name.h"
#include "convert/copy_as_it_is.h"
#include "convert/to_line_break.h"

#include <vector>

namespace tarvel::app {
namespace {

// Every target but kCrLf gives kUnix, kAsItIs too, so callers must deal with kAsItIs before they
// ask.
convert::LineBreak LineBreakOf(FixTarget target) {
    return target == FixTarget::kCrLf ? convert::LineBreak::kDos : convert::LineBreak::kUnix;
}

} // namespace

void FixPlans::Make(std::span<const std::string> paths, std::span<const std::string> names,
                    const Command& command, files::SystemCalls& calls, PolicyLookup& policies,
                    int jobs, std::ostream& err) {
    force_ = command.force;
    const std::vector<FilePolicy> found = LookUpPolicies(policies, paths, err, names);
    std::vector<WantedOf> wanted;
    wanted.reserve(paths.size());
    std::vector<std::string> to_count;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        wanted.push_back(WantedFor(found[i], command.eol, command.add_eol));
        if (NeedsCensus(wanted.back())) {
            to_count.push_back(paths[i]);
        }
    }
    const std::vector<files::Result<convert::LineBreakCensus>> censuses =
        TakeCensuses(calls, to_count, jobs, command.given_encoding);
    // censuses holds results only for the paths put in to_count, so it needs an index of its own.
    // If paths 0 and 2 of three need a census, they take results 0 and 1. Both loops must apply
    // the same NeedsCensus test, or results would go to the wrong files.
    std::size_t counted = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        Entry entry;
        if (!NeedsCensus(wanted[i])) {
            entry.plan = PlanFix(wanted[i], nullptr, force_);
        } else if (const auto& census = censuses[counted++]; !census) {
            // A failed census does not stop the run: the error is kept here and comes out when
            // this file is asked for.
            entry.error = census.error();
        } else {
            entry.plan = PlanFix(wanted[i], &census.value(), force_);
            entry.looks_binary = census.value().looks_binary;
        }
        if (entry.plan.only_lone_crs) {
            err << "tarvel: " << QuotedName(names[i], NameQuoting::kLeadingName)
                << ": only lone CRs (classic Mac line breaks); left as they are (--eol lf or "
                   "--eol crlf converts them)\n";
        }
        // A path given twice keeps the entry made last.
        entries_.insert_or_assign(paths[i], std::move(entry));
    }
}

files::Result<FixPlans::Entry> FixPlans::Of(const std::string& path) const {
    const auto at = entries_.find(path);
    if (at == entries_.end()) {
        return files::Error{"convert", path, "not an entry of the run"};
    }
    if (at->second.error) {
        return *at->second.error;
    }
    return at->second;
}

files::Result<convert::Outcome> FixPlans::Copy(const std::string& input_path,
                                               const std::string& output_path,
                                               convert::ConvertServices& services) const {
    const files::Result<Entry> entry = Of(input_path);
    if (!entry) {
        return entry.error();
    }
    const FixPlan& plan = entry.value().plan;
    if (plan.target == FixTarget::kAsItIs) {
        // The mirrored tree stays whole: the file is there, byte for byte.
        files::Result<convert::Outcome> copied =
            convert::CopyAsItIs(input_path, output_path, services);
        // Exactly one of copied_unchanged and unchanged is set, by whether the census found the
        // file binary. Any other completion is passed on untouched.
        if (copied && copied.value().completion == convert::Completion::kConverted) {
            const bool binary = entry.value().looks_binary;
            copied.value().looks_binary = binary;
            copied.value().copied_unchanged = binary;
            copied.value().unchanged = !binary;
        }
        return copied;
    }
    // Changed on a copy, so that one file's plan does not carry over into the caller's services.
    convert::ConvertServices fixing = services;
    fixing.add_final_line_break = plan.add_final_line_break;
    // A plan made without a census knows nothing of binary content, so the conversion is told here
    // what to do with it.
    fixing.copy_binary_unchanged = !force_;
    return convert::ConvertToLineBreak(LineBreakOf(plan.target), input_path, output_path, fixing);
}

files::Result<convert::Outcome> FixPlans::InPlace(const std::string& path,
                                                  convert::ConvertServices& services) const {
    const files::Result<Entry> entry = Of(path);
    if (!entry) {
        return entry.error();
    }
    const FixPlan& plan = entry.value().plan;
    if (plan.target == FixTarget::kAsItIs) {
        // Nothing is opened or written here: the outcome comes from the stored entry alone.
        if (entry.value().looks_binary) {
            return convert::Outcome{.looks_binary = true, .left_as_binary = true};
        }
        return convert::Outcome{.unchanged = true};
    }
    convert::ConvertServices fixing = services;
    fixing.add_final_line_break = plan.add_final_line_break;
    return convert::ConvertToLineBreakInPlace(LineBreakOf(plan.target), path, fixing);
}

} // namespace tarvel::app
