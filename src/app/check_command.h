#pragma once
// "tarvel check FILE...": would fix change any of the files? Each file is read once, its line
// breaks counted and held against what is wanted of it (--eol, else its policy, else one kind of
// line break: a mixed file would change), and a missing final line break where --add-eol or the
// policy asks for one. Binary-looking files and files the policy leaves alone never count.
// Standard output names each file that would change and why ("src/a.c: 3 CRLF, 120 LF
// (mixed)"), its name quoted as on standard error; under -0 the bare names, each ended by a NUL,
// for xargs -0; nothing under -q. Nothing is written but the two streams.

#include "app/command_line.h"

#include <ostream>

namespace tarvel::files {
class SystemCalls;
}

namespace tarvel::app {

class PolicyLookup;

inline constexpr int kCheckNothingToChange = 0;
inline constexpr int kCheckSomeWouldChange = 1;
inline constexpr int kCheckTrouble = 2; // a file or a list of names could not be read

// in: standard input, for --files-from -. policies: asked once for all the files.
int RunCheck(const Command& command, files::SystemCalls& calls, PolicyLookup& policies, int in,
             std::ostream& out, std::ostream& err);

} // namespace tarvel::app
