// The line-break policy of files, from real .gitattributes and .editorconfig files made here:
// git asked in a real repository, the EditorConfig library reading real folders.

#include "app/editor_config.h"
#include "app/line_break_policy.h"
#include "files/system_calls.h"
#include "support/temp_folder.h"
#include "support/working_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

// The EditorConfig library (0.12.6) does not free the settings it gathered from a file it then
// fails to parse; that leak is the library's, and LeakSanitizer is told so.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name LeakSanitizer looks up.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer matches the text after "leak:" against the module, function and source names
    // in a leak's stack, so one pattern covers each leak whose stack runs through that library.
    // Leaks of the tests' own code are still reported.
    return "leak:libeditorconfig.so\n";
}

namespace tarvel::app {

// GoogleTest finds this by argument-dependent lookup when an expectation on a FilePolicy fails. It
// therefore has to stand in the namespace of FilePolicy and not in the unnamed one below, where
// that lookup would miss it and the message would fall back to a default print.
void PrintTo(const FilePolicy& policy, std::ostream* out) {
    // Stays "?" for a value that matches no enumerator. The switch has no default, so a compiler
    // that warns about unhandled enumerators can point here when one is added.
    const char* line_break = "?";
    switch (policy.line_break) {
    case WantedLineBreak::kUnspecified:
        line_break = "unspecified";
        break;
    case WantedLineBreak::kLf:
        line_break = "lf";
        break;
    case WantedLineBreak::kCrLf:
        line_break = "crlf";
        break;
    case WantedLineBreak::kLeaveAlone:
        line_break = "leave alone";
        break;
    }
    const char* origin = "?";
    switch (policy.origin) {
    case PolicyOrigin::kNone:
        origin = "-";
        break;
    case PolicyOrigin::kGitAttributes:
        origin = ".gitattributes";
        break;
    case PolicyOrigin::kEditorConfig:
        origin = ".editorconfig";
        break;
    }
    *out << "{" << line_break << " from " << origin
         << (policy.final_line_break ? ", final line break" : "") << ", unsupported '"
         << policy.unsupported << "'}";
}

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::WriteFile;

// Short names keep the tables below to one line a case. A row reads: line break, origin, final
// line break wanted, and the text about an unsupported setting.
constexpr auto kLf = WantedLineBreak::kLf;
constexpr auto kCrLf = WantedLineBreak::kCrLf;
constexpr auto kAlone = WantedLineBreak::kLeaveAlone;
constexpr auto kNoBreak = WantedLineBreak::kUnspecified;
constexpr auto kGit = PolicyOrigin::kGitAttributes;
constexpr auto kEc = PolicyOrigin::kEditorConfig;
constexpr auto kNone = PolicyOrigin::kNone;

// Runs a command of the test's own (git init and the like), its output dropped.
int Shell(const std::string& command) {
    // The result is the shell's wait status: 0 when the command ran and exited with 0. The
    // redirections are appended as text, so they cover just the last command of a compound line.
    return std::system((command + " >/dev/null 2>&1").c_str());
}

// Looks git up through the PATH of the moment, so a test that changes PATH has to ask before it
// does.
bool HaveGit() {
    return Shell("git --version") == 0;
}

struct Case {
    std::string path; // below the test's folder
    FilePolicy wanted;
};

// Each test gets a fresh folder. The usual order is GitInit, then Make for the attribute and
// config files, then Check, which builds its lookup last so that it sees all of them.
class LineBreakPolicyTest : public ::testing::Test {
protected:
    // Writes each file (folders made as needed), path below the test's folder.
    void Make(const std::map<std::string, std::string>& files) {
        for (const auto& [path, text] : files) {
            // Folders that are already there are no error, so files of one folder can come in any
            // order, and Make can be called again for the same tree.
            fs::create_directories(fs::path(folder_ / path).parent_path());
            WriteFile(folder_ / path, text);
        }
    }
    void GitInit(const std::string& path) {
        // git init makes the folder when it is missing, so GitInit can come before Make. A failed
        // ASSERT here leaves this helper alone; the test that called it goes on.
        ASSERT_EQ(0, Shell("git init -q '" + (folder_ / path) + "'"));
    }

    // Makes each case's file, looks them all up in one batch by absolute path, and checks each
    // answer.
    void Check(const std::vector<Case>& cases) {
        std::vector<std::string> paths;
        for (const Case& c : cases) {
            paths.push_back(folder_ / c.path);
            // The file is made by the path as given: a path through a link puts it where the link
            // leads. A path listed twice is just written again with the same text.
            Make({{c.path, "text\n"}});
        }
        const std::unique_ptr<PolicyLookup> lookup = MakeRepositoryPolicies(calls_);
        const std::vector<FilePolicy> got = lookup->Look(paths);
        // The loop below indexes both lists together, so a short answer has to end the check here.
        ASSERT_EQ(cases.size(), got.size());
        for (std::size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].path);
            EXPECT_EQ(cases[i].wanted, got[i]);
        }
        // Trouble is about the lookup itself, such as git not running. A setting like end_of_line
        // = cr is no trouble: it shows in the policy's own text.
        EXPECT_EQ("", lookup->Trouble());
    }

    testing::TempFolder folder_;
    files::PosixSystemCalls calls_;
};

// The two sources are weighed field by field. For repo/a.lf git gives the line break, while the
// final line break still comes from .editorconfig, hence {kLf, kGit, true}. A file git marks as
// -text or binary is left alone wholly: repo/a.raw has false although [*] asks for a final line
// break.
TEST_F(LineBreakPolicyTest, GitAttributesAreAskedOfGitAndWinOverEditorConfig) {
    if (!HaveGit()) {
        GTEST_SKIP() << "git is not installed";
    }
    GitInit("repo");
    GitInit("repo/inner");
    Make({{"repo/.gitattributes", "*.lf eol=lf\n"
                                  "*.crlf eol=crlf\n"
                                  "*.bin binary\n"
                                  "*.raw -text\n"
                                  "*.rawcrlf -text eol=crlf\n"
                                  "*.auto text=auto\n"
                                  "*.autocrlf text=auto eol=crlf\n"
                                  "*.txt text\n"
                                  "*.both eol=crlf\n"
                                  "*.cr eol=crlf\n"
                                  "docs/** eol=crlf\n"
                                  "sub/*.only eol=lf\n"},
          {"repo/sub/.gitattributes", "*.lf eol=crlf\n*.auto eol=lf\n"},
          {"repo/inner/.gitattributes", "*.lf eol=crlf\n"},
          {"repo/.editorconfig", "root = true\n"
                                 "[*]\n"
                                 "insert_final_newline = true\n"
                                 "[*.{auto,txt,plain}]\n"
                                 "end_of_line = crlf\n"
                                 "[*.both]\n"
                                 "end_of_line = lf\n"
                                 "[*.{cr,mac}]\n"
                                 "end_of_line = cr\n"},
          {"outside/.editorconfig", "[*.lf]\nend_of_line = crlf\n"}});
    // The link has to exist before Check makes the files. Otherwise repo/link would become a plain
    // folder of the repository, and its *.lf would be answered by git with lf. The target is
    // relative to repo, where the link lies.
    ASSERT_EQ(0, symlink("../outside", (folder_ / "repo/link").c_str()));
    // One batch mixes two repositories, files outside of both and a repeated path, so the answers
    // have to come back by position. For repo/link/a.lf both config files on the given path count:
    // crlf from outside/.editorconfig, the final line break from repo/.editorconfig.
    Check({
        {"repo/a.lf", {kLf, kGit, true, ""}},
        {"repo/a.crlf", {kCrLf, kGit, true, ""}},
        {"repo/a.bin", {kAlone, kGit, false, ""}},
        {"repo/a.raw", {kAlone, kGit, false, ""}},
        {"repo/a.rawcrlf", {kAlone, kGit, false, ""}},
        // git leaves text=auto and text to its own settings: .editorconfig speaks.
        {"repo/a.auto", {kCrLf, kEc, true, ""}},
        {"repo/a.autocrlf", {kCrLf, kGit, true, ""}},
        {"repo/a.txt", {kCrLf, kEc, true, ""}},
        {"repo/a.both", {kCrLf, kGit, true, ""}},
        {"repo/a.plain", {kCrLf, kEc, true, ""}},
        {"repo/a.none", {kNoBreak, kNone, true, ""}},
        {"repo/a.cr", {kCrLf, kGit, true, ""}},
        {"repo/a.mac", {kNoBreak, kNone, true, "end_of_line = cr is not supported"}},
        {"repo/docs/deep/x.none", {kCrLf, kGit, true, ""}},
        {"repo/a.only", {kNoBreak, kNone, true, ""}},
        {"repo/sub/a.only", {kLf, kGit, true, ""}},
        {"repo/sub/deeper/a.only", {kNoBreak, kNone, true, ""}},
        {"repo/sub/a.lf", {kCrLf, kGit, true, ""}},
        {"repo/sub/deeper/a.lf", {kCrLf, kGit, true, ""}},
        {"repo/sub/a.auto", {kLf, kGit, true, ""}},
        // A repository of its own inside: its own attributes, not the outer one's.
        {"repo/inner/a.lf", {kCrLf, kGit, true, ""}},
        {"repo/inner/a.raw", {kNoBreak, kNone, true, ""}},
        // Through a link out of the work tree: the folder where the link leads.
        // .editorconfig files are read along the path as given, as editors do.
        {"repo/link/a.lf", {kCrLf, kEc, true, ""}},
        {"repo/link/a.raw", {kNoBreak, kNone, true, ""}},
        // The same file twice in one batch.
        {"repo/a.lf", {kLf, kGit, true, ""}},
        {"outside/a.raw", {kNoBreak, kNone, false, ""}},
    });
}

// The files asked about are never made: a policy follows from the name and the folders above it.
// Just the attribute file, the config file and the folders exist.
TEST_F(LineBreakPolicyTest, PathsRelativeToTheCurrentFolderAreLookedUpWhereTheyLie) {
    if (!HaveGit()) {
        GTEST_SKIP() << "git is not installed";
    }
    GitInit("repo");
    Make({{"repo/.gitattributes", "*.lf eol=lf\n*.crlf eol=crlf\n"},
          {"repo/sub/.editorconfig", "[*.ec]\nend_of_line = crlf\n"}});
    // The folder deep has to exist for "deep/../a.ec" to resolve on disk.
    fs::create_directories(folder_.path() / "repo/sub/deep");
    const int sub = open((folder_ / "repo/sub").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_LE(0, sub);
    // From here on relative names start in repo/sub, so "../a.lf" is repo/a.lf.
    const testing::WorkingFolderChange change(sub);
    close(sub);
    const std::unique_ptr<PolicyLookup> lookup = MakeRepositoryPolicies(calls_);
    // Position by position with the list below. "deep/../a.ec" and "deep//a.ec" are other
    // spellings that still lie under repo/sub/.editorconfig. "../../none.lf" climbs out of the
    // repository, so it gets no policy although its name fits *.lf.
    const std::vector<std::string> paths = {"a.lf",       "./a.crlf",     "deep/a.crlf",
                                            "../a.lf",    "../sub/a.ec",  "deep/../a.ec",
                                            "deep//a.ec", "../../none.lf"};
    const std::vector<FilePolicy> wanted = {{kLf, kGit, false, ""},   {kCrLf, kGit, false, ""},
                                            {kCrLf, kGit, false, ""}, {kLf, kGit, false, ""},
                                            {kCrLf, kEc, false, ""},  {kCrLf, kEc, false, ""},
                                            {kCrLf, kEc, false, ""},  {kNoBreak, kNone, false, ""}};
    EXPECT_EQ(wanted, lookup->Look(paths));
    // Asked again, the same.
    EXPECT_EQ(wanted, lookup->Look(paths));
    EXPECT_EQ("", lookup->Trouble());
}

// Thousands of paths at once: more than a pipe holds each way, so feeding git while reading its
// answer must not wait on either.
TEST_F(LineBreakPolicyTest, ManyFilesGoToGitInOneBatchWithoutWaitingOnAFullPipe) {
    if (!HaveGit()) {
        GTEST_SKIP() << "git is not installed";
    }
    GitInit("repo");
    Make({{"repo/.gitattributes", "*-crlf.txt eol=crlf\n*-lf.txt eol=lf\n"}});
    std::vector<std::string> paths;
    std::vector<FilePolicy> wanted;
    // With this part each path is over 60 bytes, so 6000 of them come to more than 360,000 bytes,
    // against the 65,536 a Linux pipe holds by default.
    const std::string long_part(60, 'n');
    for (int i = 0; i < 6000; ++i) {
        // Every third name wants CR LF, so answers shifted by one place against their paths would
        // show as wrong.
        const bool crlf = i % 3 == 0;
        paths.push_back(folder_ / ("repo/d" + std::to_string(i % 7) + "/" + long_part +
                                   std::to_string(i) + (crlf ? "-crlf.txt" : "-lf.txt")));
        // Only the folders are made, seven of them by i % 7; the files themselves are not needed
        // for the lookup.
        fs::create_directories(fs::path(paths.back()).parent_path());
        wanted.push_back({crlf ? kCrLf : kLf, kGit, false, ""});
    }
    const std::unique_ptr<PolicyLookup> lookup = MakeRepositoryPolicies(calls_);
    EXPECT_EQ(wanted, lookup->Look(paths));
    EXPECT_EQ("", lookup->Trouble());
}

TEST_F(LineBreakPolicyTest, WithoutGitOnlyEditorConfigSpeaksAndTheTroubleIsSaidOnce) {
    Make({{"repo/.editorconfig", "[*]\nend_of_line = lf\n"}});
    // Where git is installed, its attributes ask for crlf against the lf of .editorconfig. An
    // answer of lf from .editorconfig then proves that git was not reached. Without git the test
    // still has its point, so it is not skipped.
    if (HaveGit()) {
        GitInit("repo");
        Make({{"repo/.gitattributes", "* eol=crlf\n"}});
    }
    // A copy is needed, since setenv below may change or free the text getenv points to.
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ASSERT_EQ(0, setenv("PATH", (folder_ / "no-such-folder").c_str(), 1));
    // One lookup serves both batches, so the exact text compared at the end also shows that the
    // second batch did not add the trouble again.
    const std::unique_ptr<PolicyLookup> lookup = MakeRepositoryPolicies(calls_);
    const std::vector<FilePolicy> first = lookup->Look(std::vector{folder_ / "repo/a.txt"});
    const std::vector<FilePolicy> second =
        lookup->Look(std::vector{folder_ / "repo/b.txt", folder_ / "repo/sub/c.txt"});
    // PATH belongs to the whole process. It is put back before the results are judged, so later
    // tests find git again.
    ASSERT_EQ(0, setenv("PATH", path.c_str(), 1));
    // The outer parentheses keep the commas within the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((std::vector<FilePolicy>{{kLf, kEc, false, ""}}), first);
    EXPECT_EQ((std::vector<FilePolicy>{{kLf, kEc, false, ""}, {kLf, kEc, false, ""}}), second);
    EXPECT_EQ("git could not be run: .gitattributes are not read", lookup->Trouble());
}

// Within a file a later matching section wins, and a nearer file wins over one further up. So
// top/Makefile gets lf over the crlf of [*], and the second [*.sh] with unset takes back the crlf
// of the first.
TEST_F(LineBreakPolicyTest, EditorConfigSectionsGlobsAndARootInAMiddleFolder) {
    Make({{"top/.editorconfig", "[*]\n"
                                "end_of_line = crlf\n"
                                "[Makefile]\n"
                                "end_of_line = lf\n"
                                "[*.md]\n"
                                "insert_final_newline = true\n"},
          {"top/mid/.editorconfig", "root = true\n"
                                    "\n"
                                    "; a comment\n"
                                    "[*.{c,h}]\n"
                                    "end_of_line = lf\n"
                                    "[lib/**.py]\n"
                                    "end_of_line = crlf\n"
                                    "[{README,NOTES}]\n"
                                    "end_of_line = LF\n"
                                    "insert_final_newline = true\n"
                                    "[*.sh]\n"
                                    "end_of_line = crlf\n"
                                    "[*.sh]\n"
                                    "end_of_line = unset\n"
                                    "[*.bat]\n"
                                    "end_of_line = cr\n"},
          {"top/mid/low/.editorconfig", "[*.h]\nend_of_line = crlf\n[*.md]\ninsert_final_newline = "
                                        "false\n"}});
    Check({
        {"top/a.c", {kCrLf, kEc, false, ""}},
        {"top/x/y/a.c", {kCrLf, kEc, false, ""}},
        {"top/Makefile", {kLf, kEc, false, ""}},
        {"top/sub/Makefile", {kLf, kEc, false, ""}},
        {"top/r.md", {kCrLf, kEc, true, ""}},
        // Below the root in the middle the top's file is not read.
        {"top/mid/Makefile", {kNoBreak, kNone, false, ""}},
        {"top/mid/r.md", {kNoBreak, kNone, false, ""}},
        {"top/mid/a.c", {kLf, kEc, false, ""}},
        {"top/mid/sub/b.h", {kLf, kEc, false, ""}},
        {"top/mid/y.py", {kNoBreak, kNone, false, ""}},
        {"top/mid/lib/x.py", {kCrLf, kEc, false, ""}},
        {"top/mid/lib/deep/y.py", {kCrLf, kEc, false, ""}},
        {"top/mid/other/lib/x.py", {kNoBreak, kNone, false, ""}},
        {"top/mid/README", {kLf, kEc, true, ""}},
        {"top/mid/deep/NOTES", {kLf, kEc, true, ""}},
        {"top/mid/README.md", {kNoBreak, kNone, false, ""}},
        {"top/mid/run.sh", {kNoBreak, kNone, false, ""}},
        {"top/mid/run.bat", {kNoBreak, kNone, false, "end_of_line = cr is not supported"}},
        {"top/mid/low/b.h", {kCrLf, kEc, false, ""}},
        {"top/mid/low/b.c", {kLf, kEc, false, ""}},
        {"top/mid/low/r.md", {kNoBreak, kNone, false, ""}},
    });
}

// The answers kept for a kind of name in many folders are the answers the library gives for
// each file alone.
TEST_F(LineBreakPolicyTest, EditorConfigAnswersKeptForManyFilesAreEachFilesOwn) {
    struct Tree {
        std::string name;
        std::map<std::string, std::string> configs;
        // There are 5 folders times 10 names, 50 paths. A bound of 14 can hold only if paths share
        // answers; 100 leaves room for two calls a path where sharing by kind of name would be
        // wrong.
        int most_library_calls; // for the names below
    };
    // After the first, each tree has a section that splits names of one extension. With [x*.c],
    // x1.c gets crlf and f1.c beside it lf, so an answer kept for "*.c in this folder" would be
    // wrong for one of them.
    const std::vector<Tree> trees = {
        {"sections by extension and name",
         {{"t/.editorconfig", "[*]\nend_of_line = lf\n[*.{c,h}]\nend_of_line = crlf\n"
                              "[Makefile]\ninsert_final_newline = true\n"},
          {"t/b/.editorconfig", "[*.txt]\nend_of_line = crlf\n"}},
         14},
        {"a section with a folder in it",
         {{"t/.editorconfig", "[*]\nend_of_line = lf\n[a/*.c]\nend_of_line = crlf\n"}},
         100},
        {"sections that name folders",
         {{"t/.editorconfig", "[*]\nend_of_line = lf\n[b/*.c]\nend_of_line = crlf\n"
                              "[**/c/{Makefile,make}]\ninsert_final_newline = true\n"},
          {"t/b/.editorconfig", "[/c/*.txt]\nend_of_line = crlf\n[c/**.h]\nend_of_line = cr\n"}},
         100},
        {"a section of a glob within a name",
         {{"t/.editorconfig", "[*]\nend_of_line = lf\n[x*.c]\nend_of_line = crlf\n"}},
         100},
        {"a range",
         {{"t/.editorconfig", "[*]\nend_of_line = lf\n[f{1..2}.c]\nend_of_line = crlf\n"}},
         100},
        {"a section after blanks",
         {{"t/.editorconfig", "[*]\nend_of_line = lf\n  [x?.c]  \nend_of_line = crlf\n"}},
         100},
    };
    const std::vector<std::string> folders = {"t", "t/a", "t/b", "t/b/c", "t/d"};
    // The names probe what counts as a kind: ".c" has nothing before its dot, "f.tar.c" has two
    // dots, and "make" differs from "Makefile".
    const std::vector<std::string> names = {"f1.c",     "f2.c", "x1.c", "xy.c",  "g.h",
                                            "Makefile", "make", ".c",   "f.txt", "f.tar.c"};
    for (const Tree& tree : trees) {
        SCOPED_TRACE(tree.name);
        // A config file of the tree before, such as t/b/.editorconfig, would otherwise still apply
        // to this one.
        fs::remove_all(folder_.path() / "t");
        Make(tree.configs);
        // Made anew for each tree, after its files: answers kept from the last tree would be
        // stale, and the call count is to cover this tree alone.
        EditorConfig kept(calls_);
        for (const std::string& folder : folders) {
            for (const std::string& name : names) {
                const std::string path = folder_ / (folder + "/" + name);
                SCOPED_TRACE(path);
                // A new object for each path has nothing kept, so its answer comes from that path
                // alone and serves as the measure.
                EditorConfig alone(calls_);
                EXPECT_EQ(alone.Of(path), kept.Of(path));
                EXPECT_EQ(kept.Of(path), kept.Of(path));
            }
        }
        EXPECT_LE(kept.library_calls(), tree.most_library_calls);
        EXPECT_THAT(kept.troubles(), ::testing::IsEmpty());
    }
}

// To answer without the library, the lookup has to find out by itself that no folder above holds a
// config file. The answer is then the default one.
TEST_F(LineBreakPolicyTest, AFolderWithNoEditorConfigAboveAsksTheLibraryNothing) {
    fs::create_directories(folder_.path() / "plain/sub");
    EditorConfig lookup(calls_);
    EXPECT_EQ(EditorConfigAnswer{}, lookup.Of(folder_ / "plain/a.txt"));
    EXPECT_EQ(EditorConfigAnswer{}, lookup.Of(folder_ / "plain/sub/b.txt"));
    EXPECT_EQ(0, lookup.library_calls());
}

TEST_F(LineBreakPolicyTest, AnEditorConfigTheLibraryCannotParseIsNamedOnce) {
    Make({{"t/.editorconfig", "[*]\nend_of_line = lf\n[unclosed\n"}});
    const std::unique_ptr<PolicyLookup> lookup = MakeRepositoryPolicies(calls_);
    const std::vector<FilePolicy> got =
        lookup->Look(std::vector{folder_ / "t/a.txt", folder_ / "t/b.txt"});
    // Two default policies: the valid lf setting on the lines before the broken section is not
    // used either.
    EXPECT_EQ((std::vector<FilePolicy>(2)), got);
    EXPECT_THAT(lookup->Trouble(),
                HasSubstr("cannot parse '" + (folder_ / "t/.editorconfig") + "' (line 3)"));
    // Two files met the same broken config; the test takes a ';' in the text as the sign of a
    // second entry.
    EXPECT_EQ(std::string::npos, lookup->Trouble().find(';'));
}

} // namespace
} // namespace tarvel::app
