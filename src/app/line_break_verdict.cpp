/*
 * Turns a census and a file's policy into a verdict, a plan for fix and the words check prints.
 * WantedFor settles what the options and the policy ask; PlanFix weighs that against the census,
 * and CheckReason words the plan PlanFix made, so both rest on the same rules. WouldChange is
 * their shared test, and no state is kept between calls.
 */
#include "app/line_break_verdict.h"

#include <cstdint>
#include <vector>

namespace tarvel::app {
namespace {

std::string_view KindName(LineBreakKind kind) {
    switch (kind) {
    case LineBreakKind::kLf:
        return "LF";
    case LineBreakKind::kCrLf:
        return "CRLF";
    }
    return "LF";
}

// "3 CRLF, 120 LF, 1 CR": the kinds the file holds.
std::string Counts(const convert::LineBreakCensus& census) {
    std::string text;
    // A count of 0 is left out together with its comma: crlf 3, lone_lf 0, lone_cr 1 gives "3
    // CRLF, 1 CR".
    const auto add = [&text](std::int64_t count, std::string_view name) {
        if (count == 0) {
            return;
        }
        if (!text.empty()) {
            text += ", ";
        }
        text += std::to_string(count);
        text += ' ';
        text += name;
    };
    add(census.crlf, "CRLF");
    add(census.lone_lf, "LF");
    add(census.lone_cr, "CR");
    return text;
}

std::string PolicyName(PolicyOrigin origin) {
    switch (origin) {
    case PolicyOrigin::kNone:
        return {};
    case PolicyOrigin::kGitAttributes:
        return ".gitattributes";
    case PolicyOrigin::kEditorConfig:
        return ".editorconfig";
    }
    return {};
}

} // namespace

std::string_view VerdictName(Verdict verdict) {
    switch (verdict) {
    case Verdict::kLf:
        return "lf";
    case Verdict::kCrLf:
        return "crlf";
    case Verdict::kCr:
        return "cr";
    case Verdict::kMixed:
        return "mixed";
    case Verdict::kNone:
        return "none";
    case Verdict::kBinary:
        return "binary";
    }
    return "none";
}

Verdict VerdictOf(const convert::LineBreakCensus& census) {
    if (census.looks_binary) {
        return Verdict::kBinary;
    }
    // Counts kinds, not breaks: crlf 3, lone_lf 120, lone_cr 0 makes 2, so mixed. Past this test
    // at most one count is above zero, so the order of the tests below does not matter.
    const int kinds =
        (census.crlf > 0 ? 1 : 0) + (census.lone_lf > 0 ? 1 : 0) + (census.lone_cr > 0 ? 1 : 0);
    if (kinds > 1) {
        return Verdict::kMixed;
    }
    if (census.crlf > 0) {
        return Verdict::kCrLf;
    }
    if (census.lone_lf > 0) {
        return Verdict::kLf;
    }
    return census.lone_cr > 0 ? Verdict::kCr : Verdict::kNone;
}

WantedOf WantedFor(const FilePolicy& policy, WantedEol eol, bool add_eol) {
    WantedOf wanted;
    if (add_eol) {
        wanted.final_line_break = true;
        wanted.final_from = "--add-eol";
    } else if (policy.final_line_break) {
        wanted.final_line_break = true;
        wanted.final_from = ".editorconfig";
    }
    // -text and binary speak of the file as a whole: no line break is anyone's to give it.
    if (policy.line_break == WantedLineBreak::kLeaveAlone) {
        wanted.leave_alone = true;
        // Undoes what was set above: leaving the file alone outranks --add-eol, and returning here
        // keeps eol from being looked at.
        wanted.final_line_break = false;
        wanted.final_from.clear();
        wanted.from = PolicyName(policy.origin);
        return wanted;
    }
    switch (eol) {
    case WantedEol::kLf:
        wanted.line_break = LineBreakKind::kLf;
        wanted.from = "--eol lf";
        return wanted;
    case WantedEol::kCrLf:
        wanted.line_break = LineBreakKind::kCrLf;
        wanted.from = "--eol crlf";
        return wanted;
    case WantedEol::kPolicy:
        break;
    }
    // Returns with line_break and from empty but keeps the final line break, so PlanFix falls back
    // on the census.
    if (!policy.unsupported.empty()) {
        return wanted;
    }
    switch (policy.line_break) {
    case WantedLineBreak::kUnspecified:
    case WantedLineBreak::kLeaveAlone:
        return wanted;
    case WantedLineBreak::kLf:
        wanted.line_break = LineBreakKind::kLf;
        break;
    case WantedLineBreak::kCrLf:
        wanted.line_break = LineBreakKind::kCrLf;
        break;
    }
    wanted.from = PolicyName(policy.origin);
    return wanted;
}

bool NeedsCensus(const WantedOf& wanted) {
    return !wanted.leave_alone && !wanted.line_break;
}

// A null census is enough when wanted.line_break is set; the plan then stands as asked, even if
// the file already complies.
FixPlan PlanFix(const WantedOf& wanted, const convert::LineBreakCensus* census,
                bool binary_as_text) {
    FixPlan plan;
    if (wanted.leave_alone || (census != nullptr && census->looks_binary && !binary_as_text)) {
        return plan;
    }
    plan.add_final_line_break = wanted.final_line_break;
    if (wanted.line_break) {
        plan.target = *wanted.line_break == LineBreakKind::kLf ? FixTarget::kLf : FixTarget::kCrLf;
    } else if (census == nullptr) {
        // Nothing to go by: the caller was to take a census.
        plan.add_final_line_break = false;
        return plan;
    } else if (census->crlf == 0 && census->lone_lf == 0 && census->lone_cr > 0) {
        // Caught before the majority choice, where 0 CRLF against 0 LF would tie and turn the file
        // to LF.
        plan.add_final_line_break = false;
        plan.only_lone_crs = true;
        return plan;
    } else {
        // The kind it holds most of; lone CRs have their own count, but become neither.
        plan.target = census->crlf > census->lone_lf ? FixTarget::kCrLf : FixTarget::kLf;
    }
    // Drops a plan with nothing to do: 5 lone LFs, LF wanted and the final break present come out
    // as kAsItIs.
    if (census != nullptr && !WouldChange(*census, plan)) {
        plan.target = FixTarget::kAsItIs;
        plan.add_final_line_break = false;
    }
    return plan;
}

bool WouldChange(const convert::LineBreakCensus& census, const FixPlan& plan) {
    bool changes = false;
    switch (plan.target) {
    case FixTarget::kLf:
        changes = census.crlf > 0 || census.lone_cr > 0;
        break;
    case FixTarget::kCrLf:
        changes = census.lone_lf > 0 || census.lone_cr > 0;
        break;
    case FixTarget::kAsItIs:
        // The flag for a final line break does not count here; PlanFix leaves it false in every
        // plan with this target.
        return false;
    }
    return changes || (plan.add_final_line_break && census.missing_final_line_break);
}

std::string CheckReason(const convert::LineBreakCensus& census, const WantedOf& wanted) {
    const FixPlan plan = PlanFix(wanted, &census);
    if (!WouldChange(census, plan)) {
        return {};
    }
    std::vector<std::string> parts;
    // Tests the existing breaks apart from the final one, so that a file lacking only its final
    // break gets no counts in its reason.
    FixPlan breaks_only = plan;
    breaks_only.add_final_line_break = false;
    if (WouldChange(census, breaks_only)) {
        std::string why;
        if (wanted.from.starts_with("--")) {
            why = wanted.from;
        } else if (wanted.line_break) {
            why = std::string(KindName(*wanted.line_break)) + " wanted by " + wanted.from;
        } else {
            // Reached only with two kinds or more: a file of one kind already matches its majority
            // or, with lone CRs only, is left as it is.
            why = "mixed";
        }
        parts.push_back(Counts(census) + " (" + why + ")");
    }
    // The census is asked again because a plan kept for its line breaks may carry the flag though
    // the final break is there.
    if (plan.add_final_line_break && census.missing_final_line_break) {
        parts.push_back("no final line break (" + wanted.final_from + ")");
    }
    std::string reason;
    for (const std::string& part : parts) {
        reason += reason.empty() ? "" : "; ";
        reason += part;
    }
    return reason;
}

} // namespace tarvel::app
