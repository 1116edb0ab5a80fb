#pragma once
// What the line breaks of a file come to, for info, check and fix: its verdict (one kind of line
// break, none, several, or binary-looking), the line break wanted of it (--eol, else its policy),
// what fix makes of it, and why check names it. Functions of a census and a policy only: nothing
// here reads a file.

#include "app/command_line.h"
#include "app/line_break_policy.h"
#include "convert/line_break_census.h"

#include <optional>
#include <string>
#include <string_view>

namespace tarvel::app {

enum class Verdict {
    kLf,     // lone LFs only
    kCrLf,   // CR LF pairs only
    kCr,     // lone CRs only (classic Mac)
    kMixed,  // two kinds or three
    kNone,   // no line break at all
    kBinary, // looks binary, whatever its bytes of CR and LF
};

// "lf", "crlf", "cr", "mixed", "none", "binary".
[[nodiscard]] std::string_view VerdictName(Verdict verdict);
[[nodiscard]] Verdict VerdictOf(const convert::LineBreakCensus& census);

enum class LineBreakKind { kLf, kCrLf };

// The line break asked of a file, and who asks: --eol before the file's policy.
struct WantedOf {
    std::optional<LineBreakKind> line_break; // nothing: nobody says
    // The policy says the file is no text (-text, binary): it is left alone, --eol or not.
    bool leave_alone = false;
    // "--eol lf", ".gitattributes", ".editorconfig"; empty when nobody says.
    std::string from;
    // A missing final line break is to be added (--add-eol, insert_final_newline = true).
    bool final_line_break = false;
    std::string final_from; // "--add-eol", ".editorconfig"
};

// A policy whose `unsupported` is set counts as no policy for the line break.
[[nodiscard]] WantedOf WantedFor(const FilePolicy& policy, WantedEol eol, bool add_eol);

// What fix makes of a file.
enum class FixTarget { kLf, kCrLf, kAsItIs };

struct FixPlan {
    FixTarget target = FixTarget::kAsItIs;
    bool add_final_line_break = false;
    // Left as it is for want of a line break to give it: a file of lone CRs only, and nothing
    // that says whether they are to be LF or CR LF.
    bool only_lone_crs = false;
};

// Whether the plan can be made without reading the file: --eol or the policy says what is
// wanted, or that the file is to be left alone.
[[nodiscard]] bool NeedsCensus(const WantedOf& wanted);

// The plan for a file. census: the file's, needed where NeedsCensus says so (a file without a
// wanted line break goes to the one it holds most of, a tie to LF); where it is known, a file
// that would not change is left as it is. A binary-looking file is left as it is unless
// binary_as_text (--force).
[[nodiscard]] FixPlan PlanFix(const WantedOf& wanted, const convert::LineBreakCensus* census,
                              bool binary_as_text = false);

// Whether following the plan changes the file of this census.
[[nodiscard]] bool WouldChange(const convert::LineBreakCensus& census, const FixPlan& plan);

// Why check names a file that would change: "3 CRLF, 120 LF (mixed)", "3 CRLF (--eol lf)",
// "2 CR (LF wanted by .gitattributes)", "no final line break (--add-eol)", or both parts
// joined by "; ". Empty when it would not change.
[[nodiscard]] std::string CheckReason(const convert::LineBreakCensus& census,
                                      const WantedOf& wanted);

} // namespace tarvel::app
