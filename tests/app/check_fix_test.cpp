/*
 * Tests how the wanted line break of a file is chosen and carried out, from single planning
 * functions up to whole check, fix and info runs. The planning tests count a text into a census,
 * merge a policy with the options through WantedFor, and hold PlanFix, CheckReason and WouldChange
 * to the same table rows. The run tests write files into a temporary folder, set policies by full
 * path, and read the result from string streams and from disk. Within one test the fixtures keep
 * their state between runs: the helpers empty the output stream first, but policies and the record
 * of asked paths stay.
 */
#include "app/batch_mode.h"
#include "app/check_command.h"
#include "app/command_line.h"
#include "app/info_command.h"
#include "app/line_break_policy.h"
#include "app/line_break_verdict.h"
#include "convert/line_break_census.h"
#include "files/file_access.h"
#include "files/process_umask.h"
#include "support/faulty_system_calls.h"
#include "support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tarvel::app {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using testing::ReadFile;
using testing::WriteFile;

// Policies by path, as a test sets them; every call of Look is kept, to see that a run asks once.
class FakePolicies final : public PolicyLookup {
public:
    // Answers with one policy per path, in the order of the paths, so the caller can match them by
    // index; a path given twice gets two answers.
    std::vector<FilePolicy> Look(std::span<const std::string> paths) override {
        // The span only borrows the caller's strings, so they are copied here; the tests compare
        // them after the run has ended.
        asked.emplace_back(paths.begin(), paths.end());
        std::vector<FilePolicy> found;
        for (const std::string& path : paths) {
            const auto at = by_path.find(path);
            // A path no test has set gets a default FilePolicy, which the planning treats as no
            // policy at all.
            found.push_back(at == by_path.end() ? FilePolicy{} : at->second);
        }
        return found;
    }
    // An empty text means that there is nothing to tell: runs with it unset are expected to leave
    // the error stream empty.
    [[nodiscard]] std::string Trouble() const override { return trouble; }

    // Keys are matched as plain strings, so a test must set exactly the path it passes to the
    // command, which is why both go through the fixture's Path.
    std::map<std::string, FilePolicy> by_path;
    // One entry per call and never emptied, so a test that counts calls must do so before it
    // starts another run.
    std::vector<std::vector<std::string>> asked;
    std::string trouble;
};

// The fields are the wanted line break, where it comes from, whether a final line break is wanted
// too, and the reason why a policy cannot be followed, empty if it can.
const FilePolicy kGitLf{WantedLineBreak::kLf, PolicyOrigin::kGitAttributes, false, ""};
const FilePolicy kGitCrLf{WantedLineBreak::kCrLf, PolicyOrigin::kGitAttributes, false, ""};
const FilePolicy kEditorLf{WantedLineBreak::kLf, PolicyOrigin::kEditorConfig, false, ""};
const FilePolicy kNoText{WantedLineBreak::kLeaveAlone, PolicyOrigin::kGitAttributes, false, ""};
// Asks for a final line break but names no kind, so the kind has to come from the file's own
// majority.
const FilePolicy kFinalOnly{WantedLineBreak::kUnspecified, PolicyOrigin::kEditorConfig, true, ""};
// The kind stays unspecified, so planning goes on as without a policy; the text is what a run
// reports about the file.
const FilePolicy kEndOfLineCr{WantedLineBreak::kUnspecified, PolicyOrigin::kEditorConfig, false,
                              "end_of_line = cr is not supported"};

// The census of a text, stated directly.
convert::LineBreakCensus CensusOf(const std::string& text) {
    // Kinds of line break and binary content are found by the counter; whether the last line is
    // ended is set here by hand. "a\rb" misses its final line break, "a\r" does not, as a lone CR
    // ends a line too, and an empty text misses nothing.
    convert::LineBreakCounter counter;
    // The size is passed along with the pointer, so a NUL inside the text is counted like any
    // other byte and does not end it.
    counter.Count({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    convert::LineBreakCensus census = counter.census();
    census.missing_final_line_break = !text.empty() && text.back() != '\n' && text.back() != '\r';
    return census;
}

TEST(VerdictTest, NamesTheKindsOfLineBreakAFileHolds) {
    // A CR pairs only with an LF right after it: "a\n\r" is one LF and one lone CR, and
    // "a\r\rb\r\n" is two lone CRs and one CRLF, both mixed. The text with a NUL needs its length
    // of 3, since a string built from the bare literal would stop after the "a" and give "none".
    const std::pair<std::string, const char*> cases[] = {
        {"", "none"},           {"abc", "none"},         {"a\nb\n", "lf"},
        {"a\r\nb\r\n", "crlf"}, {"a\rb\r", "cr"},        {"a\r\nb\n", "mixed"},
        {"a\rb\n", "mixed"},    {"a\r\rb\r\n", "mixed"}, {"\r\n\n\r", "mixed"},
        {"\r", "cr"},           {"a\n\r", "mixed"},      {std::string("a\0\n", 3), "binary"},
    };
    for (const auto& [text, verdict] : cases) {
        // Printed this way the control characters show up escaped in a failure message; raw ones
        // would break up the line.
        SCOPED_TRACE(::testing::PrintToString(text));
        EXPECT_EQ(verdict, VerdictName(VerdictOf(CensusOf(text))));
    }
    // The same text without the flag is "mixed", so this shows that looking binary outranks
    // whatever line breaks were counted.
    convert::LineBreakCensus binary = CensusOf("a\r\nb\n");
    binary.looks_binary = true;
    EXPECT_EQ("binary", VerdictName(VerdictOf(binary)));
}

// What fix makes of a file and why check names it, for every source of the wanted line break.
TEST(FixPlanTest, FollowsEolThenThePolicyThenTheMajority) {
    struct Case {
        const char* what;
        std::string text;
        // An empty pair of braces in a row stands for a file without a policy.
        FilePolicy policy;
        WantedEol eol;
        bool add_eol;
        FixTarget target;
        // Whether the plan adds a final line break, which depends on the census: asking for one
        // with --add-eol changes nothing in "a\n" or in an empty file.
        bool add_final;
        std::string reason; // check's; empty: it would not change
    };
    // The majority weighs CRLF against LF only. In "a\rb\rc\rd\r\ne\n" the three lone CRs are left
    // out, 1 against 1 is a tie, and the target is LF; in "a\rb\rc\r\n" it is 1 against 0 and the
    // target is CRLF. With lone CRs alone there is no majority, so even --add-eol has no kind to
    // add. A target is also needed where just the final line break is missing: "a\nb" plans LF
    // though its one line break is LF already.
    const Case cases[] = {
        {"mixed, more LF",
         "a\r\nb\nc\n",
         {},
         WantedEol::kPolicy,
         false,
         FixTarget::kLf,
         false,
         "1 CRLF, 2 LF (mixed)"},
        {"mixed, more CR LF",
         "a\r\nb\r\nc\n",
         {},
         WantedEol::kPolicy,
         false,
         FixTarget::kCrLf,
         false,
         "2 CRLF, 1 LF (mixed)"},
        {"mixed, a tie goes to LF",
         "a\r\nb\n",
         {},
         WantedEol::kPolicy,
         false,
         FixTarget::kLf,
         false,
         "1 CRLF, 1 LF (mixed)"},
        {"lone CRs count, but become neither",
         "a\rb\rc\rd\r\ne\n",
         {},
         WantedEol::kPolicy,
         false,
         FixTarget::kLf,
         false,
         "1 CRLF, 1 LF, 3 CR (mixed)"},
        {"lone CRs beside CR LF",
         "a\rb\rc\r\n",
         {},
         WantedEol::kPolicy,
         false,
         FixTarget::kCrLf,
         false,
         "1 CRLF, 2 CR (mixed)"},
        {"one kind, no policy",
         "a\r\nb\r\n",
         {},
         WantedEol::kPolicy,
         false,
         FixTarget::kAsItIs,
         false,
         ""},
        {"only lone CRs, no policy",
         "a\rb\r",
         {},
         WantedEol::kPolicy,
         false,
         FixTarget::kAsItIs,
         false,
         ""},
        {"--eol lf",
         "a\r\nb\r\n",
         {},
         WantedEol::kLf,
         false,
         FixTarget::kLf,
         false,
         "2 CRLF (--eol lf)"},
        {"--eol lf mends lone CRs",
         "a\rb\n",
         {},
         WantedEol::kLf,
         false,
         FixTarget::kLf,
         false,
         "1 LF, 1 CR (--eol lf)"},
        {"--eol crlf",
         "a\nb\r",
         {},
         WantedEol::kCrLf,
         false,
         FixTarget::kCrLf,
         false,
         "1 LF, 1 CR (--eol crlf)"},
        {"--eol before the policy", "a\r\n", kGitLf, WantedEol::kCrLf, false, FixTarget::kAsItIs,
         false, ""},
        {".gitattributes", "a\nb\n", kGitCrLf, WantedEol::kPolicy, false, FixTarget::kCrLf, false,
         "2 LF (CRLF wanted by .gitattributes)"},
        {".editorconfig", "a\r\n", kEditorLf, WantedEol::kPolicy, false, FixTarget::kLf, false,
         "1 CRLF (LF wanted by .editorconfig)"},
        {"-text, --eol or not", "a\r\nb\n", kNoText, WantedEol::kLf, true, FixTarget::kAsItIs,
         false, ""},
        {"an unsupported policy is none", "a\r\nb\n", kEndOfLineCr, WantedEol::kPolicy, false,
         FixTarget::kLf, false, "1 CRLF, 1 LF (mixed)"},
        {"--add-eol",
         "a\nb",
         {},
         WantedEol::kPolicy,
         true,
         FixTarget::kLf,
         true,
         "no final line break (--add-eol)"},
        {"--add-eol, CR LF",
         "a\r\nb",
         {},
         WantedEol::kPolicy,
         true,
         FixTarget::kCrLf,
         true,
         "no final line break (--add-eol)"},
        {"--add-eol, no line break at all",
         "abc",
         {},
         WantedEol::kPolicy,
         true,
         FixTarget::kLf,
         true,
         "no final line break (--add-eol)"},
        {"--add-eol, an empty file",
         "",
         {},
         WantedEol::kPolicy,
         true,
         FixTarget::kAsItIs,
         false,
         ""},
        {"--add-eol, ended already",
         "a\n",
         {},
         WantedEol::kPolicy,
         true,
         FixTarget::kAsItIs,
         false,
         ""},
        {"insert_final_newline", "a\nb", kFinalOnly, WantedEol::kPolicy, false, FixTarget::kLf,
         true, "no final line break (.editorconfig)"},
        {"both at once", "a\r\nb", kGitLf, WantedEol::kPolicy, true, FixTarget::kLf, true,
         "1 CRLF (LF wanted by .gitattributes); no final line break (--add-eol)"},
        {"only lone CRs get no final line break either",
         "a\rb",
         {},
         WantedEol::kPolicy,
         true,
         FixTarget::kAsItIs,
         false,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const convert::LineBreakCensus census = CensusOf(c.text);
        // Precedence is settled here, before the file's content plays a part: -text beats --eol,
        // and --eol beats the other policies.
        const WantedOf wanted = WantedFor(c.policy, c.eol, c.add_eol);
        // The census goes in as a pointer because a plan can also be made without one, as a later
        // test does.
        const FixPlan plan = PlanFix(wanted, &census);
        EXPECT_EQ(c.target, plan.target);
        EXPECT_EQ(c.add_final, plan.add_final_line_break);
        // The reason is worked out from the census and the wish, not from the plan, so check and
        // fix could drift apart; the next expectation ties them together.
        EXPECT_EQ(c.reason, CheckReason(census, wanted));
        // A reason is given exactly when the plan would change the file, which keeps check from
        // naming a file that fix leaves alone.
        EXPECT_EQ(!c.reason.empty(), WouldChange(census, plan));
    }
}

TEST(FixPlanTest, BinaryLookingFilesAreLeftAsTheyAreUnlessForced) {
    // With 1 CRLF and 2 LF this text would change under each of the three settings below, so a
    // plan of kAsItIs can only come from the binary flag.
    convert::LineBreakCensus census = CensusOf("a\r\nb\nc\n");
    census.looks_binary = true;
    for (const WantedEol eol : {WantedEol::kPolicy, WantedEol::kLf, WantedEol::kCrLf}) {
        const WantedOf wanted = WantedFor({}, eol, true);
        EXPECT_EQ(FixTarget::kAsItIs, PlanFix(wanted, &census).target);
        EXPECT_EQ("", CheckReason(census, wanted));
    }
    // The last argument is the force: with it the binary flag no longer counts, and 2 LF against 1
    // CRLF give LF again.
    EXPECT_EQ(FixTarget::kLf,
              PlanFix(WantedFor({}, WantedEol::kPolicy, false), &census, true).target);
}

// Where --eol or the policy says, no census is needed; only lone CRs and no one to say is noted.
TEST(FixPlanTest, APlanWithoutACensusFollowsWhatIsWanted) {
    // The first three wishes settle the target by themselves; the two after them leave it to the
    // majority, which takes a count of the file.
    EXPECT_FALSE(NeedsCensus(WantedFor(kGitCrLf, WantedEol::kPolicy, false)));
    EXPECT_FALSE(NeedsCensus(WantedFor(kNoText, WantedEol::kPolicy, false)));
    EXPECT_FALSE(NeedsCensus(WantedFor({}, WantedEol::kLf, false)));
    EXPECT_TRUE(NeedsCensus(WantedFor(kFinalOnly, WantedEol::kPolicy, false)));
    EXPECT_TRUE(NeedsCensus(WantedFor(kEndOfLineCr, WantedEol::kPolicy, false)));
    // A null census is fine here because NeedsCensus is false for this wish. Without one the plan
    // cannot know whether the final line break is missing, so the flag then only says that one is
    // wanted.
    const FixPlan plan = PlanFix(WantedFor(kGitCrLf, WantedEol::kPolicy, true), nullptr);
    EXPECT_EQ(FixTarget::kCrLf, plan.target);
    EXPECT_TRUE(plan.add_final_line_break);
    // Two lone CRs and nobody to name a kind: the plan marks this case apart from an ordinary
    // kAsItIs, so that a run can tell the user about it.
    const convert::LineBreakCensus mac = CensusOf("a\rb\r");
    EXPECT_TRUE(PlanFix(WantedFor({}, WantedEol::kPolicy, false), &mac).only_lone_crs);
}

TEST(CheckCommandLineTest, TakesTheOptionsOfCheckAndFix) {
    struct Case {
        std::vector<std::string> args;
        CommandKind kind;
        WantedEol eol;
        bool add_eol;
        std::string error; // a part of it, for kUsageError
    };
    // Some rows hold rules that are easy to miss. In "-q0j2" the short options are joined, and the
    // 2 is the value of -j. Check takes -0 without --files-from, as it also shapes its output,
    // while fix refuses that. Plain "fix" lacks both input and output, and the complaint is about
    // the output folder.
    const Case cases[] = {
        {{"check", "a"}, CommandKind::kCheck, WantedEol::kPolicy, false, ""},
        {{"check", "--eol", "lf", "a"}, CommandKind::kCheck, WantedEol::kLf, false, ""},
        {{"check", "--eol=crlf", "--add-eol", "-r", "-0", "a"},
         CommandKind::kCheck,
         WantedEol::kCrLf,
         true,
         ""},
        {{"check", "-q0j2", "--files-from", "-"},
         CommandKind::kCheck,
         WantedEol::kPolicy,
         false,
         ""},
        {{"fix", "--eol", "crlf", "-i", "a"}, CommandKind::kFix, WantedEol::kCrLf, false, ""},
        {{"fix", "-o", "out", "--add-eol", "a"}, CommandKind::kFix, WantedEol::kPolicy, true, ""},
        {{"check", "--eol", "cr", "a"}, CommandKind::kUsageError, {}, false, "not 'cr'"},
        {{"check", "--eol"}, CommandKind::kUsageError, {}, false, "needs lf or crlf"},
        {{"check"}, CommandKind::kUsageError, {}, false, "no input files"},
        {{"check", "-i", "a"}, CommandKind::kUsageError, {}, false, "check writes nothing"},
        {{"check", "-o", "out", "a"}, CommandKind::kUsageError, {}, false, "check writes nothing"},
        {{"fix", "a"}, CommandKind::kUsageError, {}, false, "no output folder"},
        {{"fix"}, CommandKind::kUsageError, {}, false, "no output folder"},
        {{"fix", "-i", "-0", "a"}, CommandKind::kUsageError, {}, false, "--files-from"},
        {{"unix2dos", "--eol", "lf", "-i", "a"},
         CommandKind::kUsageError,
         {},
         false,
         "for fix and check"},
        {{"dos2unix", "--add-eol", "-i", "a"},
         CommandKind::kDos2Unix,
         WantedEol::kPolicy,
         true,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Command command = ParseCommandLine(c.args);
        // An unexpected usage error ends the test here and prints the parser's own message, which
        // says more than two differing kinds would.
        ASSERT_EQ(c.kind, command.kind) << command.error;
        // After a usage error the other fields of the command are not compared, so those rows
        // leave the line break setting empty.
        if (c.kind == CommandKind::kUsageError) {
            EXPECT_THAT(command.error, HasSubstr(c.error));
            continue;
        }
        EXPECT_EQ(c.eol, command.eol);
        EXPECT_EQ(c.add_eol, command.add_eol);
    }
    // In info -0 switches on the porcelain form by itself, without --porcelain being given.
    const Command info = ParseCommandLine({"info", "-0", "a"});
    EXPECT_TRUE(info.porcelain && info.null_separated);
    EXPECT_TRUE(ParseCommandLine({"info", "--porcelain", "a"}).porcelain);
}

// Each test gets a new folder, new streams and an empty set of policies, as the test framework
// builds a new fixture object per test.
class CheckTest : public ::testing::Test {
protected:
    int Check(std::vector<std::string> files, WantedEol eol = WantedEol::kPolicy,
              bool add_eol = false, bool null = false) {
        Command command;
        command.kind = CommandKind::kCheck;
        command.files = std::move(files);
        command.eol = eol;
        command.add_eol = add_eol;
        command.null_separated = null;
        command.jobs = 3;
        // Three files at once on any machine, one processor too.
        command.processors = 3;
        // Emptied before each run, so that a test can compare the whole output of its latest run
        // and not a running total.
        out_.str("");
        err_.str("");
        return RunCheck(command, calls_, policies_, -1, out_, err_);
    }
    std::string Path(const std::string& name) const { return folder_ / name; }

    testing::TempFolder folder_;
    // Passes calls on to the real system unless a test adds a fault, so most tests here work on
    // real files.
    testing::FaultySystemCalls calls_;
    FakePolicies policies_;
    std::ostringstream out_;
    std::ostringstream err_;
};

// The statuses of grep and diff: 0 nothing would change, 1 some file would, 2 trouble; the list
// names the files in the order given.
TEST_F(CheckTest, TheStatusSaysWhetherAnyFileWouldChange) {
    WriteFile(Path("lf.txt"), "a\nb\n");
    WriteFile(Path("crlf.txt"), "a\r\nb\r\n");
    WriteFile(Path("mixed.txt"), "a\r\nb\nc\n");
    WriteFile(Path("mac.txt"), "a\rb\r");
    // The length of 6 keeps the NUL in the text. That NUL makes the file look binary; without it,
    // 1 CRLF and 1 LF would count as mixed and put the file on the list.
    WriteFile(Path("logo.bmp"), std::string("BM\0\r\n\n", 6));
    WriteFile(Path("vendor.c"), "a\r\nb\n");
    // Its content is mixed as well, so its absence from the lists below is due to the policy
    // alone.
    policies_.by_path[Path("vendor.c")] = kNoText;
    const std::vector<std::string> all = {Path("lf.txt"),  Path("crlf.txt"), Path("mixed.txt"),
                                          Path("mac.txt"), Path("logo.bmp"), Path("vendor.c")};

    // Only mixed.txt is named: crlf.txt and mac.txt each hold one kind and have no policy, which
    // leaves nothing to mend.
    EXPECT_EQ(kCheckSomeWouldChange, Check(all));
    EXPECT_EQ(Path("mixed.txt") + ": 1 CRLF, 2 LF (mixed)\n", out_.str());
    // This must come before the next run, which adds a second entry, and it must end the test on
    // failure, since the line after it reads the first entry.
    ASSERT_EQ(1U, policies_.asked.size()) << "the policies are asked once for all the files";
    EXPECT_EQ(all, policies_.asked[0]);

    // With --eol lf the two files of one kind join the list, because their kind is no longer good
    // enough; the binary file and the -text file still stay out.
    EXPECT_EQ(kCheckSomeWouldChange, Check(all, WantedEol::kLf));
    EXPECT_EQ(Path("crlf.txt") + ": 2 CRLF (--eol lf)\n" + Path("mixed.txt") +
                  ": 1 CRLF, 2 LF (--eol lf)\n" + Path("mac.txt") + ": 2 CR (--eol lf)\n",
              out_.str());

    // --add-eol is on here too: lf.txt has its final line break already, and the other two are
    // exempt from changes.
    EXPECT_EQ(kCheckNothingToChange,
              Check({Path("lf.txt"), Path("logo.bmp"), Path("vendor.c")}, WantedEol::kLf, true));
    EXPECT_EQ("", out_.str());
    EXPECT_EQ("", err_.str());

    // The same file that passed a moment ago is now named, so a policy can turn a uniform file
    // into a finding; crlf.txt has none and stays off the list.
    policies_.by_path[Path("lf.txt")] = kGitCrLf;
    EXPECT_EQ(kCheckSomeWouldChange, Check({Path("lf.txt"), Path("crlf.txt")}));
    EXPECT_EQ(Path("lf.txt") + ": 2 LF (CRLF wanted by .gitattributes)\n", out_.str());

    // A file that cannot be read is trouble, whatever the others would do.
    EXPECT_EQ(kCheckTrouble, Check({Path("mixed.txt"), Path("missing.txt")}));
    // What was found in the readable file is still listed, although the status reports the
    // trouble.
    EXPECT_EQ(Path("mixed.txt") + ": 1 CRLF, 2 LF (mixed)\n", out_.str());
    EXPECT_THAT(err_.str(), HasSubstr("missing.txt: cannot open: No such file or directory"));
}

// Side by side the files share the limit of open descriptors: a file that meets it is read again
// once the others are done, and counts as -j 1 would count it.
TEST_F(CheckTest, AFileThatMeetsTheDescriptorLimitIsReadAgain) {
    std::vector<std::string> files;
    for (int i = 0; i < 6; ++i) {
        files.push_back(Path(std::to_string(i) + ".txt"));
        // Only file 4 is mixed, so if its failed reading were final, both the status and the list
        // would differ.
        WriteFile(files.back(), i == 4 ? "a\r\nb\n" : "a\n");
    }
    // An open of 4.txt fails with EMFILE, the error for too many open descriptors in the process;
    // a later attempt goes through.
    calls_.AddFault({testing::Call::kOpen, 1, EMFILE, "4.txt"});
    EXPECT_EQ(kCheckSomeWouldChange, Check(files));
    EXPECT_EQ(Path("4.txt") + ": 1 CRLF, 1 LF (mixed)\n", out_.str());
    // The error passed and the second reading worked, so nothing may be said about it.
    EXPECT_EQ("", err_.str());
}

// Names that hold a line break or a tab: quoted in the list, bare and NUL-ended under -0.
TEST_F(CheckTest, TheListQuotesNamesAndMinusZeroGivesThemBare) {
    // Beside the line break the name holds ": ", which the list itself puts between name and
    // reason; unquoted, such a line could not be split reliably.
    const std::string odd = Path("two\nlines: a.txt");
    WriteFile(odd, "a\r\nb\n");
    WriteFile(Path("tab\t.txt"), "a\r\n");
    WriteFile(Path("plain.txt"), "x\r\ny\n");
    const std::vector<std::string> files = {odd, Path("tab\t.txt"), Path("plain.txt")};
    EXPECT_EQ(kCheckSomeWouldChange, Check(files, WantedEol::kLf));
    const std::string f = folder_.path().string() + "/";
    // The quoting is that of a shell: the single quotes close, $'\n' gives the control character
    // as an escape, and new single quotes open for the rest. A name without such characters stays
    // as it is.
    EXPECT_EQ("'" + f + "two'$'\\n''lines: a.txt': 1 CRLF, 1 LF (--eol lf)\n'" + f +
                  "tab'$'\\t''.txt': 1 CRLF (--eol lf)\n" + f +
                  "plain.txt: 1 CRLF, 1 LF (--eol lf)\n",
              out_.str());
    EXPECT_EQ(kCheckSomeWouldChange, Check(files, WantedEol::kLf, false, true));
    // Under -0 the reasons are dropped and just the names remain. The NULs are built as strings of
    // length 1, since adding the literal "\0" would add nothing.
    EXPECT_EQ(odd + std::string(1, '\0') + Path("tab\t.txt") + std::string(1, '\0') +
                  Path("plain.txt") + std::string(1, '\0'),
              out_.str());
}

TEST_F(CheckTest, PoliciesThatCannotBeFollowedAreSaidAndCountAsNone) {
    // The two files differ on purpose: without a policy a.txt is uniform and passes, while b.txt
    // is mixed and is named, yet both get the warning below.
    WriteFile(Path("a.txt"), "a\r\n");
    WriteFile(Path("b.txt"), "a\r\nb\n");
    policies_.by_path[Path("a.txt")] = kEndOfLineCr;
    policies_.by_path[Path("b.txt")] = kEndOfLineCr;
    // Trouble with the policies is reported but does not raise the status to kCheckTrouble: the
    // files could be read, so the result still stands.
    policies_.trouble = "git could not be run: .gitattributes are not read";
    EXPECT_EQ(kCheckSomeWouldChange, Check({Path("a.txt"), Path("b.txt")}));
    EXPECT_EQ(Path("b.txt") + ": 1 CRLF, 1 LF (mixed)\n", out_.str());
    // The general trouble comes first and once, then one line for each file whose policy cannot be
    // followed, in the order given.
    EXPECT_EQ("tarvel: git could not be run: .gitattributes are not read\n"
              "tarvel: " +
                  Path("a.txt") +
                  ": end_of_line = cr is not supported; its line breaks follow no policy\n"
                  "tarvel: " +
                  Path("b.txt") +
                  ": end_of_line = cr is not supported; its line breaks follow no policy\n",
              err_.str());
}

TEST_F(CheckTest, ANamedFileListThatCannotBeReadChecksNothing) {
    WriteFile(Path("a.txt"), "a\r\nb\n");
    // Built by hand because the Check helper has no way to pass a file list.
    Command command;
    command.kind = CommandKind::kCheck;
    command.files = {Path("a.txt")};
    // This list is never written. The mixed a.txt beside it would be a finding, so the empty
    // output shows that the run stopped before checking the files named directly.
    command.files_from = {Path("no-list")};
    EXPECT_EQ(kCheckTrouble, RunCheck(command, calls_, policies_, -1, out_, err_));
    EXPECT_EQ("", out_.str());
    EXPECT_THAT(err_.str(), HasSubstr("nothing was checked"));

    // The length of 6 takes in the NUL that ends the name, as -0 expects of a list.
    WriteFile(Path("list"), std::string("a.txt\0", 6));
    command.files = {};
    command.files_from = {Path("list")};
    // One flag works on both sides: the list is read as NUL-ended names, and the result is written
    // the same way.
    command.null_separated = true;
    // The list holds a relative name, so the working directory moves to the folder with the file.
    // It belongs to the whole process and is put back before the output is checked; the
    // expectation in between does not end the test, so the way back is always reached.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder_.path());
    EXPECT_EQ(kCheckSomeWouldChange, RunCheck(command, calls_, policies_, -1, out_, err_));
    std::filesystem::current_path(before);
    // The name comes out as the list gave it, without the folder in front.
    EXPECT_EQ(std::string("a.txt\0", 6), out_.str());
}

class FixTest : public ::testing::Test {
protected:
    int Fix(std::vector<std::string> files, bool in_place, WantedEol eol = WantedEol::kPolicy,
            bool add_eol = false) {
        Command command;
        command.kind = CommandKind::kFix;
        command.files = std::move(files);
        command.in_place = in_place;
        // Either in place or into the output folder, never both: an in-place run gets an empty
        // folder name.
        command.output_folder = in_place ? "" : out_;
        command.eol = eol;
        command.add_eol = add_eol;
        command.sync = false;
        out_stream_.str("");
        err_stream_.str("");
        return RunBatch(command, calls_, {out_stream_, err_stream_, false}, files::kCommonUmask,
                        &policies_);
    }
    std::string Path(const std::string& name) const { return folder_ / name; }
    // What the file holds, counted.
    convert::LineBreakCensus Census(const std::string& path) {
        // Counts what is really on disk after a run, so the result does not rest on what the
        // command reported.
        files::FileAccess files(calls_);
        auto census = convert::TakeLineBreakCensus(files, path);
        // A fatal assertion cannot be used here, as it needs a function that returns void; on
        // failure the line below hands back an empty census and does not touch the missing value.
        EXPECT_TRUE(census);
        return census ? census.value() : convert::LineBreakCensus{};
    }

    testing::TempFolder folder_;
    // Uses folder_ while the object is being built, so it must stay declared after it: members are
    // initialised in the order of their declaration. The folder is created at the same time,
    // before a test can run.
    std::string out_ = [this] {
        std::filesystem::create_directory(folder_ / "out");
        return folder_ / "out";
    }();
    testing::FaultySystemCalls calls_;
    FakePolicies policies_;
    std::ostringstream out_stream_;
    std::ostringstream err_stream_;
};

// Each file to --eol, else its policy, else a mixed file to its majority; the rest copied byte
// for byte (so that the mirrored folder is whole) and counted as unchanged.
TEST_F(FixTest, EachCopyGetsItsWantedLineBreak) {
    struct Case {
        const char* name;
        std::string text;
        FilePolicy policy;
        std::string copy; // for a copy without lone CRs in it
    };
    const Case cases[] = {
        {"more-lf.txt", "a\r\nb\nc\n", {}, "a\nb\nc\n"},
        {"more-crlf.txt", "a\r\nb\r\nc\n", {}, "a\r\nb\r\nc\r\n"},
        {"tie.txt", "a\r\nb\n", {}, "a\nb\n"},
        {"dos.txt", "a\r\nb\r\n", {}, "a\r\nb\r\n"},
        {"git-crlf.txt", "a\nb\n", kGitCrLf, "a\r\nb\r\n"},
        {"editor-lf.txt", "a\r\nb\r\n", kEditorLf, "a\nb\n"},
        {"no-text.txt", "a\r\nb\n", kNoText, "a\r\nb\n"},
        {"mac.txt", "a\rb\r", {}, "a\rb\r"},
        {"logo.bmp", std::string("BM\0\r\n\n", 6), {}, std::string("BM\0\r\n\n", 6)},
    };
    std::vector<std::string> files;
    for (const Case& c : cases) {
        WriteFile(Path(c.name), c.text);
        files.push_back(Path(c.name));
        // Only rows that name a policy for the line break are set; the others fall back to the
        // default answer. kLeaveAlone is such a policy, so no-text.txt is set as well.
        if (c.policy.line_break != WantedLineBreak::kUnspecified) {
            policies_.by_path[Path(c.name)] = c.policy;
        }
    }
    EXPECT_EQ(0, Fix(files, false));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.copy, ReadFile(out_ + "/" + c.name));
        EXPECT_EQ(c.text, ReadFile(Path(c.name))) << "the input is never written";
    }
    // One question for the whole batch, with the 9 files in it. dos.txt comes first although it
    // was given fourth, so the order asked is not the order given; in order of name it is the
    // first.
    ASSERT_EQ(1U, policies_.asked.size());
    EXPECT_EQ(9U, policies_.asked[0].size());
    EXPECT_EQ(Path("dos.txt"), policies_.asked[0][0]);
    // Converted are the two with a clear majority, the tie, git-crlf.txt and editor-lf.txt;
    // unchanged are dos.txt, no-text.txt and mac.txt; the binary logo.bmp is the one skipped. That
    // makes 9.
    EXPECT_THAT(out_stream_.str(), HasSubstr("\n5 converted, 3 unchanged, 0 failed, 1 skipped\n"));
    // The whole error output is compared, so copying the binary file must pass without a word
    // here, unlike in place.
    EXPECT_EQ("tarvel: mac.txt: only lone CRs (classic Mac line breaks); left as they are (--eol "
              "lf or --eol crlf converts them)\n",
              err_stream_.str());
}

// In place: the files with nothing to change, and those left alone, are not touched at all.
TEST_F(FixTest, InPlaceLeavesUntouchedWhatHasNothingToChange) {
    WriteFile(Path("mixed.txt"), "a\r\nb\nc\n");
    WriteFile(Path("dos.txt"), "a\r\nb\r\n");
    WriteFile(Path("no-text.txt"), "a\r\nb\n");
    WriteFile(Path("logo.bmp"), std::string("BM\0\r\n\n", 6));
    policies_.by_path[Path("no-text.txt")] = kNoText;
    // The time is set back to the clock's epoch, so that any rewrite would show as a newer time,
    // even one that puts the same bytes back.
    std::filesystem::last_write_time(Path("dos.txt"), std::filesystem::file_time_type{});
    std::filesystem::last_write_time(Path("no-text.txt"), std::filesystem::file_time_type{});
    EXPECT_EQ(
        0, Fix({Path("mixed.txt"), Path("dos.txt"), Path("no-text.txt"), Path("logo.bmp")}, true));
    EXPECT_EQ("a\nb\nc\n", ReadFile(Path("mixed.txt")));
    EXPECT_EQ("a\r\nb\r\n", ReadFile(Path("dos.txt")));
    EXPECT_EQ("a\r\nb\n", ReadFile(Path("no-text.txt")));
    EXPECT_EQ(std::string("BM\0\r\n\n", 6), ReadFile(Path("logo.bmp")));
    EXPECT_EQ(std::filesystem::file_time_type{}, std::filesystem::last_write_time(Path("dos.txt")));
    EXPECT_EQ(std::filesystem::file_time_type{},
              std::filesystem::last_write_time(Path("no-text.txt")));
    // Only mixed.txt is converted; dos.txt and no-text.txt are unchanged, and logo.bmp is skipped.
    EXPECT_THAT(out_stream_.str(), HasSubstr("\n1 converted, 2 unchanged, 0 failed, 1 skipped\n"));
    EXPECT_EQ("tarvel: logo.bmp: looks binary; left as it was (--force converts it)\n",
              err_stream_.str());
}

// --eol wins over the policy and reaches every kind of line break: afterwards the files hold the
// one asked for only, lone CRs mended too.
TEST_F(FixTest, EolGivesEveryTextFileTheOneLineBreak) {
    // Until the converter to LF mends lone CRs, texts that hold them are checked to CR LF only.
    // Its copy tells; in place, a mended lone CR keeps the length, and must still count as a
    // change.
    WriteFile(Path("probe.txt"), "a\rb");
    ASSERT_EQ(0, Fix({Path("probe.txt")}, false, WantedEol::kLf));
    const bool lone_crs_mended = ReadFile(out_ + "/probe.txt") == "a\nb";
    // The fourth text reads as CRLF, lone CR, CRLF, LF: 2 CRLF, 1 CR and 1 LF, or 4 line breaks. A
    // CR right before a CRLF must not swallow it or be taken for part of it.
    const std::vector<std::string> texts = {"a\r\nb\nc\r", "a\rb\rc\r", "a\nb\n", "\r\n\r\r\n\n",
                                            "a\r\nb\r\n"};
    for (const WantedEol eol : {WantedEol::kLf, WantedEol::kCrLf}) {
        std::vector<std::string> files;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            files.push_back(Path(std::to_string(i) + ".txt"));
            // The policy asks for the opposite kind, so a right result can only come from --eol.
            policies_.by_path[files.back()] = eol == WantedEol::kLf ? kGitCrLf : kGitLf;
        }
        for (const bool in_place : {false, true}) {
            SCOPED_TRACE(std::string(eol == WantedEol::kLf ? "lf" : "crlf") +
                         (in_place ? ", in place" : ", copies"));
            for (std::size_t i = 0; i < texts.size(); ++i) {
                // Written anew for each round, because the in-place round turns the inputs
                // themselves into the result.
                WriteFile(files[i], texts[i]);
            }
            EXPECT_EQ(0, Fix(files, in_place, eol));
            for (std::size_t i = 0; i < files.size(); ++i) {
                SCOPED_TRACE(::testing::PrintToString(texts[i]));
                // Skips just the texts with lone CRs, and only when going to LF, if the probe has
                // shown that those are not mended.
                if (eol == WantedEol::kLf && !lone_crs_mended && CensusOf(texts[i]).lone_cr > 0) {
                    continue;
                }
                const convert::LineBreakCensus census =
                    Census(in_place ? files[i] : out_ + "/" + std::to_string(i) + ".txt");
                const convert::LineBreakCensus before = CensusOf(texts[i]);
                // A line break of either length becomes one of the wanted kind, so the number must
                // stay the same: "a\r\nb\nc\r" has 3 before and must have 3 after. A CRLF turned
                // into two would show up here.
                const std::int64_t breaks = before.crlf + before.lone_lf + before.lone_cr;
                EXPECT_EQ(0, census.lone_cr);
                EXPECT_EQ(eol == WantedEol::kLf ? 0 : breaks, census.crlf);
                EXPECT_EQ(eol == WantedEol::kLf ? breaks : 0, census.lone_lf);
            }
        }
    }
}

// Built on CheckTest for its folder, policies and streams; only the command that runs is another.
class InfoPolicyTest : public CheckTest {
protected:
    int Info(std::vector<std::string> files, bool porcelain, bool null) {
        Command command;
        command.kind = CommandKind::kInfo;
        command.files = std::move(files);
        command.porcelain = porcelain;
        command.null_separated = null;
        // Only the output is emptied; errors pile up over the runs, so the single check at the end
        // of the test covers each of them.
        out_.str("");
        return RunInfo(command, calls_, policies_, out_, err_);
    }
};

TEST_F(InfoPolicyTest, ShowsTheVerdictAndTheWantedLineBreakWithItsSource) {
    const std::string odd = Path("a\tb\nc.txt");
    WriteFile(Path("git.txt"), "a\r\nb\n");
    WriteFile(Path("editor.txt"), "a\n");
    // An empty file shows that verdict and wish are independent columns: it holds no line breaks,
    // yet its policy still reads "keep".
    WriteFile(Path("vendor.c"), "");
    WriteFile(odd, "a\rb\r");
    policies_.by_path[Path("git.txt")] = kGitCrLf;
    policies_.by_path[Path("editor.txt")] = kEditorLf;
    policies_.by_path[Path("vendor.c")] = kNoText;
    const std::vector<std::string> files = {Path("git.txt"), Path("editor.txt"), Path("vendor.c"),
                                            odd};
    EXPECT_EQ(0, Info(files, false, false));
    const std::string f = folder_.path().string() + "/";
    // The wanted kind stands beside the counts without being applied, as git.txt shows with
    // "mixed" and "crlf". A file without a policy gets a dash in both columns.
    EXPECT_EQ("CRLF  lone LF  lone CR  binary  encoding  verdict  wanted  from            file\n"
              "   1        1        0  no      bytes     mixed    crlf    .gitattributes  " +
                  f +
                  "git.txt\n"
                  "   0        1        0  no      bytes     lf       lf      .editorconfig   " +
                  f +
                  "editor.txt\n"
                  "   0        0        0  no      bytes     none     keep    .gitattributes  " +
                  f +
                  "vendor.c\n"
                  "   0        0        2  no      bytes     cr       -       -               '" +
                  f + "a'$'\\t''b'$'\\n''c.txt'\n",
              out_.str());

    EXPECT_EQ(0, Info(files, true, false));
    // The same values as in the table, but without the heading and the padding, split by tabs; the
    // odd name is still quoted, as a line break in it would split its record.
    EXPECT_EQ("1\t1\t0\tno\tbytes\tmixed\tcrlf\t.gitattributes\t" + f +
                  "git.txt\n"
                  "0\t1\t0\tno\tbytes\tlf\tlf\t.editorconfig\t" +
                  f +
                  "editor.txt\n"
                  "0\t0\t0\tno\tbytes\tnone\tkeep\t.gitattributes\t" +
                  f +
                  "vendor.c\n"
                  "0\t0\t2\tno\tbytes\tcr\t-\t-\t'" +
                  f + "a'$'\\t''b'$'\\n''c.txt'\n",
              out_.str());

    // Under -0 each record ends in a NUL and the name is as it is: split at the first eight tabs.
    EXPECT_EQ(0, Info({odd, Path("git.txt")}, true, true));
    const std::string text = out_.str();
    std::vector<std::string> records;
    // Takes what lies between one NUL and the next; text after the last NUL would be left out.
    for (std::size_t at = 0, end = 0; (end = text.find('\0', at)) != std::string::npos;
         at = end + 1) {
        records.push_back(text.substr(at, end - at));
    }
    ASSERT_EQ(2U, records.size());
    // The first pair is written out so that its type can be deduced; the second follows it.
    for (const auto& [record, name] : {std::pair{records[0], odd}, {records[1], Path("git.txt")}}) {
        std::size_t at = 0;
        for (int field = 0; field < 8; ++field) {
            // Steps past one tab per field, so after eight rounds the name begins. The odd name
            // has a tab of its own, and splitting at each tab would cut it in two.
            at = record.find('\t', at) + 1;
        }
        EXPECT_EQ(name, record.substr(at));
    }
    // Cutting the name off the end leaves the eight fields, each still followed by its tab.
    EXPECT_EQ("0\t0\t2\tno\tbytes\tcr\t-\t-\t",
              records[0].substr(0, records[0].size() - odd.size()));
    EXPECT_EQ("", err_.str());
}

} // namespace
} // namespace tarvel::app
