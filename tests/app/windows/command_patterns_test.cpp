// The Windows program's own globbing: the command line split as the C runtime splits it, and
// the wildcards of file arguments expanded against a scripted listing, or a real folder.

#include "app/windows/command_arguments.h"
#include "app/windows/command_words.h"
#include "app/windows/file_patterns.h"
#include "files/windows/wide_text.h"
#include "support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

namespace tarvel::app {
namespace {

using ::testing::ElementsAreArray;

// The words CommandLineToArgvW gives after the program's name: what the C runtime gives too.
std::vector<std::wstring> SystemSplit(const std::wstring& line) {
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::wstring> answer;
    for (int i = 1; words != nullptr && i < count; ++i) {
        answer.emplace_back(words[i]);
    }
    LocalFree(words);
    return answer;
}

struct SplitCase {
    const wchar_t* line;
    // Per word: 'b' a bare wildcard, 'q' a quoted one, 'B' both, '-' none.
    const char* wildcards;
};

TEST(SplitCommandWordsTest, SplitsAsTheSystemDoesAndTellsWhereTheWildcardsWere) {
    const SplitCase cases[] = {
        {L"tarvel.exe dos2unix -o C:\\out *.sh", "---b"},
        {L"\"C:\\Program Files\\tarvel.exe\" \"a b\" c", "--"},
        {L"t \"*.sh\" *\"x\"? \"a*\"b*", "qbB"},
        {L"t a\\\\\\\"b \"c\\\\\" d\\\\\\\\\"e f\" g\\h\\", "----"},
        {L"t \"\"\"a\"\"\" \"\" x \"\"\"\"\"\" y\"\"z", "-----"},
        {L"t \"a\"\"b c\" d\"\"\"e", "--"},
        {L"t   spaced\tand\t\ttabbed   ", "---"},
        {L"t \\\\?\\C:\\in\\*.txt \"my docs\\*.txt\" C:*.txt", "bqb"},
        {L"t Zürich 日本語*.txt \"Ελληνικά?\"", "-bq"},
        {L"t \"unclosed *.txt", "q"},
        {L"t", ""},
    };
    for (const SplitCase& row : cases) {
        SCOPED_TRACE(files::Narrowed(row.line));
        const std::vector<CommandWord> words = SplitCommandWords(row.line);
        std::vector<std::wstring> texts;
        std::string wildcards;
        for (const CommandWord& word : words) {
            texts.push_back(word.text);
            wildcards += word.bare_wildcard ? (word.quoted_wildcard ? 'B' : 'b')
                                            : (word.quoted_wildcard ? 'q' : '-');
        }
        EXPECT_THAT(texts, ElementsAreArray(SystemSplit(row.line)));
        EXPECT_EQ(wildcards, row.wildcards);
    }
}

// Scripted folders; a folder not scripted has no names. Records every folder asked for.
class ScriptedListing final : public FolderListing {
public:
    explicit ScriptedListing(std::map<std::wstring, std::vector<std::wstring>> folders)
        : folders_(std::move(folders)) {}
    std::vector<std::wstring> Names(const std::wstring& folder) override {
        asked.push_back(folder);
        const auto found = folders_.find(folder);
        return found == folders_.end() ? std::vector<std::wstring>{} : found->second;
    }
    std::vector<std::wstring> asked;

private:
    std::map<std::wstring, std::vector<std::wstring>> folders_;
};

struct ExpandCase {
    const wchar_t* line;
    std::vector<std::string> arguments;
    std::vector<std::wstring> asked; // the folders listed, in order
};

TEST(ExpandedArgumentsTest, FileArgumentsWithBareWildcardsBecomeTheirMatches) {
    ScriptedListing listing({
        {L"",
         {L".", L"..", L"b.sh", L"A.SH", L"c.txt", L"sub.sh", L"README", L"-x.txt", L"file1.txt",
          L"file10.txt", L"file.txt", L"notes.sh~"}},
        {L"docs\\", {L"a.txt", L"b.md"}},
        {L"C:/in/", {L"z.txt", L"y.TXT"}},
        {L"C:", {L"drive.txt"}},
        {L"\\\\?\\C:\\in\\", {L"long.txt"}},
        {L"lang\\", {L"ärger.TXT", L"Arger.txt", L"日本語.txt", L"日本.txt", L"😀.txt", L"ab.txt"}},
    });
    const ExpandCase cases[] = {
        {L"t dos2unix -o C:\\out *.sh",
         {"dos2unix", "-o", "C:\\out", "A.SH", "b.sh", "sub.sh"},
         {L""}},
        // Quoted wildcards are the name itself.
        {L"t dos2unix -o C:\\out \"*.sh\" \"a*\"b*",
         {"dos2unix", "-o", "C:\\out", "*.sh", "a*b*"},
         {}},
        // A quote elsewhere in the word leaves its bare wildcard to expand.
        {L"t dos2unix -i \"fi\"le?.txt", {"dos2unix", "-i", "file1.txt"}, {L""}},
        // The values of options stay as typed, whatever their form.
        {L"t dos2unix -o *.sh -j * c.txt", {"dos2unix", "-o", "*.sh", "-j", "*", "c.txt"}, {}},
        {L"t dos2unix -o*.sh --output=*.sh c.txt",
         {"dos2unix", "-o*.sh", "--output=*.sh", "c.txt"},
         {}},
        {L"t dos2unix -qo *.sh *.txt",
         {"dos2unix", "-qo", "*.sh", "-x.txt", "c.txt", "file.txt", "file1.txt", "file10.txt"},
         {L""}},
        // Nothing matches: the pattern goes on as typed, to fail as a missing file.
        {L"t dos2unix -i *.md x?", {"dos2unix", "-i", "*.md", "x?"}, {L"", L""}},
        // After "--" a word that looks like an option is a file.
        {L"t dos2unix -i -- -*.txt", {"dos2unix", "-i", "--", "-x.txt"}, {L""}},
        {L"t info *.*",
         {"info", "-x.txt", "A.SH", "b.sh", "c.txt", "file.txt", "file1.txt", "file10.txt",
          "notes.sh~", "README", "sub.sh"},
         {L""}},
        // The folder part is kept as typed; a wildcard in it is not expanded.
        {L"t unix2dos -i docs\\*.txt C:/in/*.txt C:*.txt \\\\?\\C:\\in\\*.txt",
         {"unix2dos", "-i", "docs\\a.txt", "C:/in/y.TXT", "C:/in/z.txt", "C:drive.txt",
          "\\\\?\\C:\\in\\long.txt"},
         {L"docs\\", L"C:/in/", L"C:", L"\\\\?\\C:\\in\\"}},
        {L"t unix2dos -i d*\\a.txt", {"unix2dos", "-i", "d*\\a.txt"}, {}},
        // Names of other languages, compared without case; '?' is one character, a surrogate
        // pair too.
        {L"t unix2dos -i lang\\Ä*.txt lang\\日本?.txt lang\\?.txt",
         {"unix2dos", "-i", "lang\\ärger.TXT", "lang\\日本語.txt", "lang\\😀.txt"},
         {L"lang\\", L"lang\\", L"lang\\"}},
        // A usage error or the window's options: nothing is listed.
        {L"t frobnicate *.txt", {"frobnicate", "*.txt"}, {}},
        {L"t -style *.txt", {"-style", "*.txt"}, {}},
    };
    for (const ExpandCase& row : cases) {
        SCOPED_TRACE(files::Narrowed(row.line));
        listing.asked.clear();
        EXPECT_THAT(ExpandedArguments(row.line, listing), ElementsAreArray(row.arguments));
        EXPECT_THAT(listing.asked, ElementsAreArray(row.asked));
    }
}

TEST(NameMatchesPatternTest, StarsBacktrackAndAFinalDotStarAlsoTakesNoExtension) {
    struct Row {
        const wchar_t* pattern;
        const wchar_t* name;
        bool matches;
    };
    const Row rows[] = {
        {L"*a*b", L"xaxxab", true},      {L"*a*b", L"xaxxa", false}, {L"a*", L"A", true},
        {L"*.txt", L"a.txt.bak", false}, {L"*.txt", L".txt", true},  {L"??", L"abc", false},
        {L"x*.*", L"xyz", true},         {L"x*.*", L"yz", false},    {L"*.*", L"a.b.c", true},
        {L"*Ω", L"αβω", true},           {L"ß*", L"SS", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(files::Narrowed(row.pattern) + " " + files::Narrowed(row.name));
        EXPECT_EQ(NameMatchesPattern(row.pattern, row.name), row.matches);
    }
}

// An empty file by its wide name (the test support's streams take narrow names in the ANSI
// code page).
void MakeFile(const std::string& path, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
    const HANDLE file = CreateFileW(files::Widened(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, attributes, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    CloseHandle(file);
}

// The real listing: hidden and system files and folders are names like any other.
TEST(WindowsFolderListingTest, ListsHiddenSystemFilesAndFoldersOfAnyLanguage) {
    const testing::TempFolder folder;
    MakeFile(folder / "plain.txt");
    MakeFile(folder / "hidden.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    MakeFile(folder / "Zürich 日本語.TXT");
    MakeFile(folder / "other.md");
    ASSERT_TRUE(CreateDirectoryW(files::Widened(folder / "sub.txt").c_str(), nullptr));
    WindowsFolderListing listing;
    const std::wstring base = files::Widened(folder / "");
    std::vector<std::string> paths;
    for (const std::wstring& path : ExpandPattern(base + L"*.txt", listing)) {
        paths.push_back(files::Narrowed(path));
    }
    EXPECT_THAT(paths, ElementsAreArray({folder / "hidden.txt", folder / "plain.txt",
                                         folder / "sub.txt", folder / "Zürich 日本語.TXT"}));
    EXPECT_TRUE(ExpandPattern(base + L"*.none", listing).empty());
    EXPECT_TRUE(ExpandPattern(files::Widened(folder / "missing\\*.txt"), listing).empty());
}

} // namespace
} // namespace tarvel::app
