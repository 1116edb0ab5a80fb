#pragma once
// "tarvel info FILE...": a table of each file's line breaks (CR LF pairs, lone LFs, lone CRs),
// whether it looks binary, its encoding, its verdict (lf, crlf, cr, mixed, none, binary) and the
// line break its policy wants with where that comes from, one row per file in the order given,
// under a header, with the numbers in aligned columns; --porcelain prints the same fields for
// scripts. A file that cannot be read gets a line on standard error instead of a row. Nothing is
// written but the two streams.

#include "app/command_line.h"

#include <ostream>
#include <string>
#include <vector>

namespace tarvel::files {
class SystemCalls;
}

namespace tarvel::app {

class PolicyLookup;

// Exit status: 0 every file read, 1 some could not be. policies: asked once for all the files.
int RunInfo(const Command& command, files::SystemCalls& calls, PolicyLookup& policies,
            std::ostream& out, std::ostream& err);
// The same with the policies the repository's own files give (see line_break_policy.h).
int RunInfo(const Command& command, files::SystemCalls& calls, std::ostream& out,
            std::ostream& err);

// The files a command names: each as given, or with -r, for a folder, the regular files under it
// by the walking rules of a conversion, named as the argument leads to them ("src/sub/f.txt").
// What the walk passes over is named on err with -v, what it cannot read always (and sets
// failed).
[[nodiscard]] std::vector<std::string>
FilesToCount(const Command& command, files::SystemCalls& calls, std::ostream& err, bool& failed);

} // namespace tarvel::app
