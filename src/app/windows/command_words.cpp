/*
 * Gathers words in one pass over the line, after the program's name has been stepped over by its
 * own simpler rule. Backslashes are stored as they come and partly taken back when a quote
 * follows; a wildcard is noted by whether a quoted part is open at that moment.
 */
#include "app/windows/command_words.h"

#include <cstddef>

namespace tarvel::app {
namespace {

bool IsBlank(wchar_t c) {
    return c == L' ' || c == L'\t';
}

std::size_t AfterProgramName(std::wstring_view line) {
    std::size_t at = 0;
    if (!line.empty() && line.front() == L'"') {
        const std::size_t close = line.find(L'"', 1);
        // A name whose quote never closes takes the whole line, which leaves no words.
        return close == std::wstring_view::npos ? line.size() : close + 1;
    }
    while (at < line.size() && !IsBlank(line[at])) {
        ++at;
    }
    return at;
}

} // namespace

std::vector<CommandWord> SplitCommandWords(std::wstring_view line) {
    std::vector<CommandWord> words;
    std::size_t at = AfterProgramName(line);
    while (true) {
        while (at < line.size() && IsBlank(line[at])) {
            ++at;
        }
        if (at == line.size()) {
            return words;
        }
        // A word starts at any character that is not blank, so "" still gives a word, with empty
        // text.
        CommandWord word;
        bool quoted = false;
        std::size_t backslashes = 0;
        for (; at < line.size() && (quoted || !IsBlank(line[at])); ++at) {
            const wchar_t c = line[at];
            if (c == L'\\') {
                word.text.push_back(c);
                ++backslashes;
                continue;
            }
            if (c != L'"') {
                backslashes = 0;
                if (c == L'*' || c == L'?') {
                    (quoted ? word.quoted_wildcard : word.bare_wildcard) = true;
                }
                word.text.push_back(c);
                continue;
            }
            // The backslashes before a quote escape each other in pairs; an odd one escapes the
            // quote itself.
            word.text.resize(word.text.size() - backslashes / 2);
            // The count starts at 1 inside a quoted part, so one more quote makes 2 and closes it;
            // outside, one quote makes 1 and opens a part.
            int quotes = quoted ? 1 : 0;
            // With three backslashes 3 / 2 = 1 is cut off, and the last of the two left is
            // overwritten by the quote.
            if (backslashes % 2 == 1) {
                word.text.back() = L'"';
            } else {
                ++quotes;
            }
            backslashes = 0;
            // Of quotes in a row, every third is a literal one.
            while (at + 1 < line.size() && line[at + 1] == L'"') {
                ++at;
                if (++quotes == 3) {
                    word.text.push_back(L'"');
                    quotes = 0;
                }
            }
            quoted = quotes == 1;
        }
        words.push_back(std::move(word));
    }
}

} // namespace tarvel::app
