/*
 * Checks the text QuotedName gives for a file name under its three quoting styles, and that bash
 * can undo it. One table of names that need quotes anywhere feeds two tests: one compares the text
 * under each style, the other sends the names through a real shell and compares the bytes that
 * come back. A second table holds names whose text depends on the style, so its rows carry one
 * expected text per style.
 */
#include "app/quoted_name.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace tarvel::app {
namespace {

struct Case {
    std::string name;
    std::string quoted;
};

// Quoted alike in every style: what these hold asks for quotes anywhere. The expected texts
// are what `ls --quoting-style=shell-escape` of coreutils 9.1 prints for such names.
const std::vector<Case>& AlwaysQuotedCases() {
    // Bytes are written in octal because such an escape ends after three digits: in "d\177el" a
    // hex escape would take the e as another digit. In the expected texts a control closes the
    // single quotes, stands in $'...' and reopens them, so a, newline, b gives 'a'$'\n''b'. A lone
    // apostrophe switches to double quotes, unless a character such as $ is there too: then it
    // becomes '\''.
    static const std::vector<Case> cases = {
        {"", "''"},
        {"my notes.txt", "'my notes.txt'"},
        {"a\nb", "'a'$'\\n''b'"},
        {"x\ntarvel: fake.txt: looks binary", "'x'$'\\n''tarvel: fake.txt: looks binary'"},
        {"z\n", "'z'$'\\n'"},
        {"a\n\tb", "'a'$'\\n\\t''b'"},
        {"back\rover", "'back'$'\\r''over'"},
        {"e\033[31mred", "'e'$'\\033''[31mred'"},
        {"\033[2J", "''$'\\033''[2J'"},
        {"t\tab", "'t'$'\\t''ab'"},
        {"d\177el", "'d'$'\\177''el'"},
        {"bad\377x", "'bad'$'\\377''x'"},
        {"cut\303", "'cut'$'\\303'"},
        {"over\300\257long", "'over'$'\\300\\257''long'"},
        {"sur\355\240\200rogate", "'sur'$'\\355\\240\\200''rogate'"},
        {"big\364\220\200\200", "'big'$'\\364\\220\\200\\200'"},
        {"c1\302\205x", "'c1'$'\\302\\205''x'"},
        {"line\342\200\250sep", "'line'$'\\342\\200\\250''sep'"},
        {"it's.txt", "\"it's.txt\""},
        {"'", "\"'\""},
        {"it's $x", "'it'\\''s $x'"},
        {"it's#", "'it'\\''s#'"},
        {"q'\nz", "'q'\\'''$'\\n''z'"},
        {"a\"b", "'a\"b'"},
        {"a\\b", "'a\\b'"},
        {"a!b*?[c]", "'a!b*?[c]'"},
        {"x=y", "'x=y'"},
        {"~home", "'~home'"},
        {"#x", "'#x'"},
        {"{", "'{'"},
    };
    return cases;
}

TEST(QuotedNameTest, ControlsAndShellCharactersAreQuotedInEveryStyle) {
    for (const Case& c : AlwaysQuotedCases()) {
        SCOPED_TRACE(c.quoted);
        EXPECT_EQ(c.quoted, QuotedName(c.name, NameQuoting::kWhenNeeded));
        EXPECT_EQ(c.quoted, QuotedName(c.name, NameQuoting::kLeadingName));
        EXPECT_EQ(c.quoted, QuotedName(c.name, NameQuoting::kAlways));
    }
}

// Plain names print unchanged, so output that never held an odd name stays as it was; a colon
// is quoted only where it would end the name of "tarvel: NAME: reason".
TEST(QuotedNameTest, PlainNamesStayBareUnlessQuotesAreAlwaysWanted) {
    struct StyleCase {
        std::string name;
        std::string when_needed;
        std::string leading;
        std::string always;
    };
    // Only "a:b" tells the first two styles apart. The ~, # and braces inside "a~b#c{d}" stay
    // bare, while "~home", "#x" and a lone "{" in the other table are quoted, so position counts.
    const StyleCase cases[] = {
        {"plain.txt", "plain.txt", "plain.txt", "'plain.txt'"},
        {"/src/a-b_c%d+e,f@g.h]", "/src/a-b_c%d+e,f@g.h]", "/src/a-b_c%d+e,f@g.h]",
         "'/src/a-b_c%d+e,f@g.h]'"},
        {"a:b", "a:b", "'a:b'", "'a:b'"},
        {"café.txt", "café.txt", "café.txt", "'café.txt'"},
        {"smile\360\237\230\200", "smile\360\237\230\200", "smile\360\237\230\200",
         "'smile\360\237\230\200'"},
        {"a~b#c{d}", "a~b#c{d}", "a~b#c{d}", "'a~b#c{d}'"},
        {"-", "-", "-", "'-'"},
    };
    for (const StyleCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.when_needed, QuotedName(c.name, NameQuoting::kWhenNeeded));
        EXPECT_EQ(c.leading, QuotedName(c.name, NameQuoting::kLeadingName));
        EXPECT_EQ(c.always, QuotedName(c.name, NameQuoting::kAlways));
    }
}

// A quoted name pasted into a shell gives the name back, byte for byte.
TEST(QuotedNameTest, BashReadsEveryQuotedNameBackAsTheName) {
    testing::TempFolder folder;
    // printf repeats its format for each argument, so every name comes back ended by a NUL, the
    // one byte no file name can hold; a newline would be ambiguous here.
    std::string script = "printf '%s\\0'";
    for (const Case& c : AlwaysQuotedCases()) {
        script += " " + QuotedName(c.name, NameQuoting::kAlways);
    }
    testing::WriteFile(folder / "names.sh", script + "\n");
    // popen hands its command to sh, which need not know $'...', so the names go in a file that
    // bash reads.
    FILE* shell = popen(("bash " + (folder / "names.sh")).c_str(), "r");
    ASSERT_NE(nullptr, shell);
    std::string output;
    // c stays an int so that the byte 0xFF of "bad\377x" is not taken for EOF.
    for (int c = std::fgetc(shell); c != EOF; c = std::fgetc(shell)) {
        output += static_cast<char>(c);
    }
    ASSERT_EQ(0, pclose(shell));
    std::string expected;
    for (const Case& c : AlwaysQuotedCases()) {
        expected += c.name + '\0';
    }
    EXPECT_EQ(expected, output);
}

} // namespace
} // namespace tarvel::app
