#pragma once
// The words of a Windows command line, split as the C runtime and CommandLineToArgvW split them
// (white space outside quotes ends a word; 2n backslashes before a quote are n backslashes and
// the quote opens or closes a quoted part; 2n+1 are n and a literal quote; three quotes in a row
// give one). Each word also tells whether it holds '*' or '?' outside quotes and inside them, so
// that a quoted pattern can be kept from being expanded. Nothing is expanded here.

#include <string>
#include <string_view>
#include <vector>

namespace tarvel::app {

struct CommandWord {
    std::wstring text;            // as the program gets it: quotes and escaping backslashes gone
    bool bare_wildcard = false;   // a '*' or '?' outside quotes
    bool quoted_wildcard = false; // a '*' or '?' inside quotes
};

// The words after the program's own name (which ends at its closing quote, or else at white
// space, with no backslash rules).
[[nodiscard]] std::vector<CommandWord> SplitCommandWords(std::wstring_view line);

} // namespace tarvel::app
