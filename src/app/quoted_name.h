#pragma once
// File names as the command line prints them, quoted the way GNU coreutils quotes them (its
// shell-escape styles), so that a name can neither drive the terminal with escape sequences nor
// forge a line of its own. A name of plain characters prints unchanged; any other is put in
// single quotes, in double quotes when it holds a single quote and nothing a shell would expand
// there, and each control character, invalid UTF-8 byte and line or paragraph separator is
// written as $'\n' or $'\033'. Valid UTF-8 letters stay readable. The result can be pasted into
// a shell and names the same file.

#include <string>
#include <string_view>

namespace tarvel::app {

enum class NameQuoting {
    kWhenNeeded,  // bare unless a character asks for quotes, as `ls --quoting-style=shell-escape`
    kLeadingName, // the same, and a colon asks for quotes too: NAME of "tarvel: NAME: reason"
    kAlways,      // always quoted: a path inside a sentence, "cannot open 'a.txt'"
};

[[nodiscard]] std::string QuotedName(std::string_view name, NameQuoting quoting);

} // namespace tarvel::app
