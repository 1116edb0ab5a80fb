/*
 * Checks the command line parser, batch conversion, stop signals and the info table: arguments or
 * a Command go in, and the exit status, the text on both streams and the bytes left on disk are
 * compared. The parser tests call ParseCommandLine alone, while the others fill a Command by hand
 * and pass it to RunBatch or RunInfo. Their fixtures supply a temporary folder, string streams and
 * a system call object that can inject faults or raise signals. The streams gather text across the
 * runs of one test, so a loop that compares their text clears them first.
 */
#include "app/batch_mode.h"
#include "app/command_line.h"
#include "app/info_command.h"
#include "app/stop_signals.h"
#include "files/process_umask.h"
#include "support/faulty_system_calls.h"
#include "support/temp_folder.h"
#include "support/working_folder.h"
#include "ui/forwarding_system_calls.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tarvel::app {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using testing::ReadFile;
using testing::WriteFile;

TEST(CommandLineTest, ParsesCommandsOptionsAndFiles) {
    struct Case {
        std::vector<std::string> args;
        CommandKind kind;
        std::string folder;
        std::vector<std::string> files;
    };
    // After "--" every word is a file: "--output=out -- -o -" gives the folder "out" and the files
    // "-o" and "-". Options may also stand between files, and --help wins even after a command
    // that has no files.
    const Case cases[] = {
        {{}, CommandKind::kWindow, "", {}},
        {{"--help"}, CommandKind::kHelp, "", {}},
        {{"-h"}, CommandKind::kHelp, "", {}},
        {{"--version"}, CommandKind::kVersion, "", {}},
        {{"unix2dos", "-o", "out", "a", "b"}, CommandKind::kUnix2Dos, "out", {"a", "b"}},
        {{"dos2unix", "a", "--output", "out", "b"}, CommandKind::kDos2Unix, "out", {"a", "b"}},
        {{"dos2unix", "--output=out", "--", "-o", "-"}, CommandKind::kDos2Unix, "out", {"-o", "-"}},
        {{"info", "a", "-", "--", "-q"}, CommandKind::kInfo, "", {"a", "-", "-q"}},
        {{"info", "--help"}, CommandKind::kHelp, "", {}},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message; without it a failed check in the loop would not tell
        // which arguments it belongs to.
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Command command = ParseCommandLine(c.args);
        EXPECT_EQ(c.kind, command.kind) << command.error;
        EXPECT_EQ(c.folder, command.output_folder);
        EXPECT_EQ(c.files, command.files);
        // Holds for the info row as well: its "-q" comes after "--" and has to stay a file name.
        EXPECT_FALSE(command.quiet);
    }
    // Short options bundle; -o takes the rest of its word, or the next word.
    struct Bundle {
        std::vector<std::string> args;
        std::string folder;
        bool quiet;
        bool in_place;
    };
    // Once -o is met the rest of the word is its value: "-qoout" is -q with the folder "out",
    // while "-o-q" is the folder "-q" and leaves quiet off. In "-qo" nothing is left of the word,
    // so "out" is taken from the next one.
    const Bundle bundles[] = {
        {{"unix2dos", "-qo", "out", "a"}, "out", true, false},
        {{"unix2dos", "-oout", "a"}, "out", false, false},
        {{"unix2dos", "-qoout", "a"}, "out", true, false},
        {{"unix2dos", "-o-q", "a"}, "-q", false, false},
        {{"dos2unix", "-qi", "a"}, "", true, true},
        {{"dos2unix", "a", "-iq"}, "", true, true},
    };
    for (const Bundle& b : bundles) {
        SCOPED_TRACE(::testing::PrintToString(b.args));
        const Command command = ParseCommandLine(b.args);
        // A usage error ends the test here, because the fields compared below describe a command
        // that was accepted.
        ASSERT_NE(CommandKind::kUsageError, command.kind) << command.error;
        EXPECT_EQ(b.folder, command.output_folder);
        EXPECT_EQ(std::vector<std::string>{"a"}, command.files);
        EXPECT_EQ(b.quiet, command.quiet);
        EXPECT_EQ(b.in_place, command.in_place);
    }
    // Help is found inside a bundle too, and the lack of files and of a folder does not matter
    // then.
    EXPECT_EQ(CommandKind::kHelp, ParseCommandLine({"unix2dos", "-qh"}).kind);
    // The toolkit's options open the window; they are not ours to judge.
    for (const std::vector<std::string>& window :
         std::vector<std::vector<std::string>>{{"-style", "fusion"},
                                               {"--style=fusion"},
                                               {"-platform", "offscreen", "-reverse"},
                                               {"-stylesheet=a.qss"}}) {
        SCOPED_TRACE(::testing::PrintToString(window));
        // Only the exact option names count: "-styles", which merely begins like one of them, is
        // an unknown command in UsageErrorsSayWhatIsWrong.
        EXPECT_EQ(CommandKind::kWindow, ParseCommandLine(window).kind);
    }
    // Neither -o nor -i, and no file but perhaps "-": a filter.
    for (const std::vector<std::string>& filter : std::vector<std::vector<std::string>>{
             {"unix2dos"}, {"dos2unix", "-q"}, {"dos2unix", "-"}, {"unix2dos", "--", "-"}}) {
        SCOPED_TRACE(::testing::PrintToString(filter));
        const Command command = ParseCommandLine(filter);
        EXPECT_NE(CommandKind::kUsageError, command.kind) << command.error;
        EXPECT_TRUE(command.filter);
    }
    // An output folder turns the filter off even when "-" is the only file.
    EXPECT_FALSE(ParseCommandLine({"unix2dos", "-o", "out", "-"}).filter);
    // Neither spelling takes a value, so the word right after it must remain a file.
    for (const char* in_place : {"-i", "--in-place"}) {
        SCOPED_TRACE(in_place);
        const Command command = ParseCommandLine({"dos2unix", in_place, "a", "b"});
        EXPECT_EQ(CommandKind::kDos2Unix, command.kind) << command.error;
        EXPECT_TRUE(command.in_place);
        EXPECT_EQ((std::vector<std::string>{"a", "b"}), command.files);
    }
    for (const char* quiet : {"-q", "--quiet"}) {
        SCOPED_TRACE(quiet);
        const Command command = ParseCommandLine({"unix2dos", quiet, "-o", "out", "a"});
        EXPECT_EQ(CommandKind::kUnix2Dos, command.kind) << command.error;
        EXPECT_TRUE(command.quiet);
    }
    // -j takes the rest of its word or the next word; without it the run picks (0).
    struct Jobs {
        std::vector<std::string> args;
        int jobs;
    };
    // "-j1" carries its number in the word, and "-qj 16" takes the next word because j is the last
    // letter of the bundle. Zero can only mean that no number was given, since "-j 0" is a usage
    // error.
    const Jobs jobs_cases[] = {
        {{"unix2dos", "-o", "out", "a"}, 0},
        {{"unix2dos", "-j", "4", "-o", "out", "a"}, 4},
        {{"unix2dos", "-j1", "-o", "out", "a"}, 1},
        {{"unix2dos", "-qj", "16", "-o", "out", "a"}, 16},
        {{"unix2dos", "--jobs", "2", "-o", "out", "a"}, 2},
        {{"dos2unix", "-o", "out", "a", "--jobs=100"}, 100},
    };
    for (const Jobs& c : jobs_cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Command command = ParseCommandLine(c.args);
        ASSERT_NE(CommandKind::kUsageError, command.kind) << command.error;
        EXPECT_EQ(c.jobs, command.jobs);
        // Guards against the number being taken for a file as well, as "4" in "-j 4" could be.
        EXPECT_EQ(std::vector<std::string>{"a"}, command.files);
    }
}

// Lists of names and -k: a list alone is files enough, never a filter; -0 and -k bundle.
TEST(CommandLineTest, ParsesListsOfNamesAndKeepDate) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> lists;
        bool null_separated;
        bool keep_date;
        std::vector<std::string> files;
    };
    // "-qi0k" sets four flags from one word. --files-from may be repeated and the lists keep their
    // order, "l" before "m". In the first row "-" names a list and not an input, so the files stay
    // empty.
    const Case cases[] = {
        {{"dos2unix", "-i", "--files-from", "-"}, {"-"}, false, false, {}},
        {{"dos2unix", "-0", "--files-from=l", "-o", "out"}, {"l"}, true, false, {}},
        {{"dos2unix", "-qi0k", "--files-from", "l", "a"}, {"l"}, true, true, {"a"}},
        {{"unix2dos", "--null", "--keep-date", "--files-from", "l", "--files-from", "m", "-i"},
         {"l", "m"},
         true,
         true,
         {}},
        {{"unix2dos", "-k", "-o", "out", "a"}, {}, false, true, {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Command command = ParseCommandLine(c.args);
        ASSERT_NE(CommandKind::kUsageError, command.kind) << command.error;
        EXPECT_FALSE(command.filter);
        EXPECT_EQ(c.lists, command.files_from);
        EXPECT_EQ(c.null_separated, command.null_separated);
        EXPECT_EQ(c.keep_date, command.keep_date);
        EXPECT_EQ(c.files, command.files);
    }
}

// --add-eol with either command, into a folder or in place; the filter adds none, so it is a
// usage error there rather than a silent no-op.
TEST(CommandLineTest, ParsesAddEol) {
    // The second row puts the option after the file, which must make no difference.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"unix2dos", "--add-eol", "-o", "out", "a"}, {"dos2unix", "-i", "a", "--add-eol"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const Command command = ParseCommandLine(args);
        ASSERT_NE(CommandKind::kUsageError, command.kind) << command.error;
        EXPECT_TRUE(command.add_eol);
    }
    EXPECT_FALSE(ParseCommandLine({"unix2dos", "-o", "out", "a"}).add_eol);
    // Both shapes of a filter are refused: no file at all, and "-" as the only one.
    for (const auto& args : std::vector<std::vector<std::string>>{{"unix2dos", "--add-eol"},
                                                                  {"dos2unix", "--add-eol", "-"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const Command command = ParseCommandLine(args);
        EXPECT_EQ(CommandKind::kUsageError, command.kind);
        EXPECT_EQ("--add-eol needs -o DIR or -i: the filter does not add line breaks",
                  command.error);
    }
}

TEST(CommandLineTest, UsageErrorsSayWhatIsWrong) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // The rows also fix which complaint wins. "unix2dos - a" is no filter, because a named file
    // stands beside "-", so it lacks a folder. Of "-qx" only the bad letter is named, as '-x'.
    // Options belong to their command: -o and -q are known to unix2dos but unknown to info. The
    // list "-" may be given once, since standard input cannot be read a second time.
    const Case cases[] = {
        {{"convert", "-o", "out", "a"}, "unknown command 'convert'"},
        {{"unix2dos", "a"}, "no output folder: give -o DIR, or -i to convert in place"},
        {{"unix2dos", "-i", "-o", "out", "a"},
         "-i and -o exclude each other: convert in place or into a folder"},
        {{"dos2unix", "--in-place"}, "no input files"},
        {{"unix2dos", "a", "-o"}, "option -o needs a folder"},
        {{"unix2dos", "-o", "out"}, "no input files"},
        {{"unix2dos", "-x", "-o", "out", "a"}, "unknown option '-x'"},
        {{"unix2dos", "-", "a"}, "no output folder: give -o DIR, or -i to convert in place"},
        {{"unix2dos", "-qx", "-o", "out", "a"}, "unknown option '-x'"},
        {{"unix2dos", "a", "-qo"}, "option -o needs a folder"},
        {{"unix2dos", "--quit", "-o", "out", "a"}, "unknown option '--quit'"},
        {{"-x"}, "unknown command '-x'"},
        {{"-styles"}, "unknown command '-styles'"},
        {{"info"}, "no input files"},
        {{"info", "-o", "out", "a"}, "unknown option '-o'"},
        {{"info", "-q", "a"}, "unknown option '-q'"},
        {{"unix2dos", "-j", "0", "-o", "out", "a"},
         "option -j needs a number of files from 1 on, not '0'"},
        {{"unix2dos", "-jx", "-o", "out", "a"},
         "option -j needs a number of files from 1 on, not 'x'"},
        {{"unix2dos", "--jobs=-2", "-o", "out", "a"},
         "option --jobs needs a number of files from 1 on, not '-2'"},
        {{"unix2dos", "-o", "out", "a", "-j"}, "option -j needs a number of files"},
        {{"unix2dos", "-o", "out", "a", "--jobs"}, "option --jobs needs a number of files"},
        {{"unix2dos", "-0", "-o", "out", "a"},
         "-0 (--null) says how --files-from FILE separates its names; give it with --files-from"},
        {{"unix2dos", "-o", "out", "--files-from"},
         "option --files-from needs a file that lists names, or -"},
        {{"unix2dos", "--files-from", "list"},
         "no output folder: give -o DIR, or -i to convert in place"},
        {{"unix2dos", "-i", "--files-from", "-", "--files-from=-"},
         "--files-from - can read standard input only once"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Command command = ParseCommandLine(c.args);
        EXPECT_EQ(CommandKind::kUsageError, command.kind);
        // The whole text is compared, so a message has to name the spelling that was typed, -j or
        // --jobs, and the value as it was given.
        EXPECT_EQ(c.error, command.error);
    }
}

// Runs the batch conversion inside the test process. Inputs are written under folder_ and copies
// land in out_, which lies within it, so a listing of folder_ shows "out" too.
class BatchModeTest : public ::testing::Test {
protected:
    // Covers conversion into a folder with typed names. Tests that need in-place conversion,
    // lists, jobs or kept dates build their own Command. The umask is an argument, so a test can
    // choose one such as 027 without changing that of the process.
    int Run(CommandKind kind, std::vector<std::string> files, bool terminal = false,
            mode_t umask = files::kCommonUmask, bool quiet = false) {
        Command command;
        command.kind = kind;
        // Read at the time of the call, so a test may point out_ somewhere else before it runs.
        command.output_folder = out_;
        command.files = std::move(files);
        command.quiet = quiet;
        // The status is 0 when no file failed, 1 when at least one did, and 2 when the run was
        // refused before it converted anything.
        return RunBatch(command, calls_, {out_stream_, err_stream_, terminal}, umask);
    }

    testing::TempFolder folder_;
    // Creates the folder while the member is being initialised. This uses folder_, which must
    // therefore stay declared above it: members are initialised in the order of their declaration.
    std::string out_ = [this] {
        std::filesystem::create_directory(folder_ / "out");
        return folder_ / "out";
    }();
    testing::FaultySystemCalls calls_;
    std::ostringstream out_stream_;
    std::ostringstream err_stream_;
};

TEST_F(BatchModeTest, ConvertsEveryFileAndPrintsTheCompletionLine) {
    WriteFile(folder_ / "a.txt", "1\n2\n");
    WriteFile(folder_ / "b.txt", "1\r\n");
    EXPECT_EQ(0, Run(CommandKind::kUnix2Dos, {folder_ / "a.txt", folder_ / "b.txt"}));
    // The times differ from run to run, so only their shape is fixed. MatchesRegex has to cover
    // the whole text, which also shows that nothing else went to standard output.
    EXPECT_THAT(out_stream_.str(),
                MatchesRegex("Done!  Duration:  [0-9][0-9]:[0-9][0-9]:[0-9][0-9] - "
                             "[0-9][0-9]:[0-9][0-9]:[0-9][0-9]\n2 converted, 0 failed\n"));
    EXPECT_EQ("", err_stream_.str());
    EXPECT_EQ("1\r\n2\r\n", ReadFile(out_ + "/a.txt"));
    // The CR LF is not doubled into CR CR LF. A file with nothing to change still gets its copy
    // and counts among the 2 converted.
    EXPECT_EQ("1\r\n", ReadFile(out_ + "/b.txt"));

    // Overwrites the copy the first run left: out/b.txt goes from "1\r\n" to "1\n".
    EXPECT_EQ(0, Run(CommandKind::kDos2Unix, {folder_ / "b.txt"}));
    EXPECT_EQ("1\n", ReadFile(out_ + "/b.txt"));
}

TEST_F(BatchModeTest, RelativeAndRepeatedFilesBecomeOneEntryEach) {
    WriteFile(folder_ / "a.txt", "x\n");
    const auto previous = std::filesystem::current_path();
    // The working folder belongs to the whole process, so it is put back right after the run and
    // before any check.
    std::filesystem::current_path(folder_.path());
    // Four spellings of one path. As separate entries they would all claim the same output name,
    // a.txt.
    const int status =
        Run(CommandKind::kUnix2Dos, {"a.txt", "./a.txt", ".//a.txt", folder_ / "a.txt"});
    std::filesystem::current_path(previous);
    EXPECT_EQ(0, status) << err_stream_.str();
    EXPECT_EQ("x\r\n", ReadFile(out_ + "/a.txt"));
}

// Names that differ only in letter case are two files here, and both are converted; the same
// file by another case of its name (a link stands for a file system that ignores case) is one.
TEST_F(BatchModeTest, FilesDifferingOnlyInLetterCaseAreBothConverted) {
    WriteFile(folder_ / "Notes.txt", "N\n");
    WriteFile(folder_ / "notes.txt", "n\n");
    // NOTES.TXT leads to notes.txt, so the third argument below is the first one again and the
    // summary counts 2 files, not 3.
    std::filesystem::create_symlink("notes.txt", folder_ / "NOTES.TXT");
    EXPECT_EQ(0, Run(CommandKind::kUnix2Dos,
                     {folder_ / "notes.txt", folder_ / "Notes.txt", folder_ / "NOTES.TXT"}))
        << err_stream_.str();
    EXPECT_THAT(out_stream_.str(), ::testing::HasSubstr("\n2 converted, 0 failed\n"));
    EXPECT_EQ("N\r\n", ReadFile(out_ + "/Notes.txt"));
    EXPECT_EQ("n\r\n", ReadFile(out_ + "/notes.txt"));
    // Comparing the whole listing rules out a third copy under the name NOTES.TXT.
    EXPECT_EQ((std::vector<std::string>{"Notes.txt", "notes.txt"}), testing::FolderListing(out_));
}

TEST_F(BatchModeTest, EachFailedFileGetsOneLineAndExitStatusOne) {
    WriteFile(folder_ / "a.txt", "x\n");
    // The first and the last name fail and a.txt between them converts: a failure does not stop
    // the run, but one is enough for status 1.
    EXPECT_EQ(1, Run(CommandKind::kUnix2Dos,
                     {folder_ / "missing.txt", folder_ / "a.txt", folder_.path().string() + "/"}));
    // In the list's order: "missing.txt" sorts before "tarvel-test-...".
    EXPECT_EQ("tarvel: " + (folder_ / "missing.txt") +
                  ": cannot open: No such file or directory\n"
                  "tarvel: " +
                  folder_.path().string() + "/: cannot open: Is a directory\n",
              err_stream_.str());
    EXPECT_EQ("x\r\n", ReadFile(out_ + "/a.txt"));
}

// Uses lstat because stat would follow the link and describe its target. A path that cannot be
// looked at counts as no link.
bool IsLink(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// In a working folder deeper than PATH_MAX, where no absolute path reaches a file, relative
// names still work, into a folder and in place, through links too: each entry keeps its name
// relative, and a file in place is replaced where the links lead.
TEST_F(BatchModeTest, RelativeNamesWorkInAWorkingFolderOfAnyDepth) {
    // Written at a short absolute path before the working folder changes; the "abs" link below
    // leads here.
    WriteFile(folder_ / "shallow.txt", "x\n");
    const testing::DeepFolder deep(folder_.path().string());
    // A precondition: with a shorter path, absolute names would still reach the files and the test
    // would prove nothing.
    ASSERT_GT(deep.path_length(), std::size_t{PATH_MAX});
    // Entered through a descriptor, because a path longer than PATH_MAX cannot be handed to a
    // system call.
    const testing::WorkingFolderChange into(deep.fd());
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        WriteFile(name, "x\n");
    }
    ASSERT_EQ(0, mkdir("sub", 0700));
    ASSERT_EQ(0, mkdir("out", 0700));
    // The target counts from the folder that holds the link, so l1 leads to sub/l2 and that one to
    // c.txt in the working folder. A resolver that took "../c.txt" from the working folder would
    // look one level too high.
    ASSERT_EQ(0, symlink("../c.txt", "sub/l2"));
    ASSERT_EQ(0, symlink("sub/l2", "l1"));
    ASSERT_EQ(0, symlink((folder_ / "shallow.txt").c_str(), "abs"));
    // The two links point at each other, so opening either fails with too many levels instead of
    // reaching a file.
    ASSERT_EQ(0, symlink("loop2", "loop1"));
    ASSERT_EQ(0, symlink("loop1", "loop2"));
    ASSERT_EQ(0, symlink("nowhere", "dangling"));
    struct Case {
        bool in_place;
        std::string name;
        std::string converted; // the file that holds the converted text afterwards
        std::string err;
    };
    // Into a folder the copy is named after the last part of the argument: "sub/../a.txt" gives
    // out/a.txt and "l1" gives out/l1. In place the same "l1" converts c.txt, where its links end.
    // The error lines show such a relative name with "./" before it.
    const Case cases[] = {
        {false, "a.txt", "out/a.txt", ""},
        {false, "sub/../a.txt", "out/a.txt", ""},
        {false, "l1", "out/l1", ""},
        {true, "b.txt", "b.txt", ""},
        {true, "l1", "c.txt", ""},
        {true, "abs", folder_ / "shallow.txt", ""},
        {true, "loop1", "", "tarvel: ./loop1: cannot open: Too many levels of symbolic links\n"},
        {true, "dangling", "", "tarvel: ./dangling: cannot open: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + (c.in_place ? " in place" : " into a folder"));
        out_stream_.str("");
        err_stream_.str("");
        Command command;
        command.kind = CommandKind::kUnix2Dos;
        command.in_place = c.in_place;
        command.output_folder = c.in_place ? "" : "out";
        command.files = {c.name};
        EXPECT_EQ(
            c.err.empty() ? 0 : 1,
            RunBatch(command, calls_, {out_stream_, err_stream_, false}, files::kCommonUmask));
        EXPECT_EQ(c.err, err_stream_.str());
        if (!c.converted.empty()) {
            EXPECT_EQ("x\r\n", ReadFile(c.converted));
            // Puts unconverted text back, so that the second row that writes out/a.txt cannot pass
            // on what the first one left there.
            WriteFile(c.converted, "x\n");
        }
    }
    // Replacing a file in place must land on the target and not turn a link into a regular file.
    // sub/l2, in the middle of the chain, counts too.
    for (const char* link : {"l1", "sub/l2", "abs"}) {
        EXPECT_TRUE(IsLink(link)) << link;
    }
    // The rows with a.txt convert into a folder, so the input itself keeps its line feed.
    EXPECT_EQ("x\n", ReadFile("a.txt"));
}

// A name that ends in a separator names a folder, in both modes: a file given so fails as
// opening it does ("Not a directory") and is left as it was, a folder fails as a folder does.
TEST_F(BatchModeTest, ANameEndingInASeparatorNamesAFolder) {
    WriteFile(folder_ / "f.txt", "x\n");
    ASSERT_EQ(0, symlink("f.txt", (folder_ / "link").c_str()));
    ASSERT_EQ(0, mkdir((folder_ / "d").c_str(), 0700));
    const std::string not_a_folder = ": cannot open: Not a directory\n";
    struct Case {
        std::string argument;
        std::string line;
    };
    // The message shows a tidied name: "f.txt/." and "f.txt//" both become "f.txt/". The separator
    // stays, since without it the name would be that of the file, which could be opened. The link
    // to a file is treated like the file.
    const Case cases[] = {
        {folder_ / "f.txt/", "tarvel: " + (folder_ / "f.txt/") + not_a_folder},
        {folder_ / "f.txt/.", "tarvel: " + (folder_ / "f.txt/") + not_a_folder},
        {folder_ / "f.txt//", "tarvel: " + (folder_ / "f.txt/") + not_a_folder},
        {folder_ / "link/", "tarvel: " + (folder_ / "link/") + not_a_folder},
        {folder_ / "d/", "tarvel: " + (folder_ / "d/") + ": cannot open: Is a directory\n"},
    };
    for (const bool in_place : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.argument + (in_place ? " in place" : " into a folder"));
            err_stream_.str("");
            Command command;
            command.kind = CommandKind::kUnix2Dos;
            command.in_place = in_place;
            command.output_folder = in_place ? "" : out_;
            command.files = {c.argument};
            EXPECT_EQ(1, RunBatch(command, calls_, {out_stream_, err_stream_, false},
                                  files::kCommonUmask));
            EXPECT_EQ(c.line, err_stream_.str());
            // Checked after the folder rows too: in place, no row may reach f.txt by dropping the
            // separator from its name.
            EXPECT_EQ("x\n", ReadFile(folder_ / "f.txt"));
            EXPECT_TRUE(std::filesystem::is_empty(out_));
        }
    }
}

// Follows links and masks off the file type, keeping the permission bits with set-user-ID,
// set-group-ID and sticky. When stat fails the check is reported and the zeroed status gives mode
// 0.
mode_t ModeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(0, stat(path.c_str(), &status)) << path;
    return status.st_mode & 07777;
}

TEST_F(BatchModeTest, AScriptStaysExecutableLessTheUmask) {
    WriteFile(folder_ / "run.sh", "#!/bin/sh\necho hi\n");
    ASSERT_EQ(0, chmod((folder_ / "run.sh").c_str(), 0755));
    // The first round creates the copy and the second overwrites it; the mode must come out the
    // same both ways.
    for (const char* what : {"new output", "output overwritten"}) {
        SCOPED_TRACE(what);
        EXPECT_EQ(0, Run(CommandKind::kUnix2Dos, {folder_ / "run.sh"}, false, 027));
        // The input's 0755 without the bits of the umask 027 leaves 0750: the group loses write,
        // which it did not have, and others lose everything.
        EXPECT_EQ(mode_t{0750}, ModeOf(out_ + "/run.sh"));
        EXPECT_EQ("#!/bin/sh\r\necho hi\r\n", ReadFile(out_ + "/run.sh"));
    }
    // The existing copy has mode 0750 and comes out as 0755, so the mode is worked out from the
    // input again and not inherited from the file being overwritten.
    EXPECT_EQ(0, Run(CommandKind::kUnix2Dos, {folder_ / "run.sh"}));
    EXPECT_EQ(mode_t{0755}, ModeOf(out_ + "/run.sh"));
}

// A read-only input gives a read-only output, which a later run may not overwrite, as with cp:
// the message says so and the output is left as it was.
TEST_F(BatchModeTest, AReadOnlyOutputIsNotOverwrittenAndSaysWhy) {
    WriteFile(folder_ / "a.txt", "old\n");
    ASSERT_EQ(0, chmod((folder_ / "a.txt").c_str(), 0444));
    ASSERT_EQ(0, Run(CommandKind::kUnix2Dos, {folder_ / "a.txt"}));
    EXPECT_EQ(mode_t{0444}, ModeOf(out_ + "/a.txt"));

    // Only the input becomes writable again, so that new text can be put in it. The copy stays at
    // 0444 and is what refuses the second run.
    ASSERT_EQ(0, chmod((folder_ / "a.txt").c_str(), 0644));
    WriteFile(folder_ / "a.txt", "new\n");
    if (geteuid() == 0) {
        // Root may write anything; here the fault plays the kernel's part for a user.
        calls_.AddFault({testing::Call::kFaccessat, 1, EACCES, out_ + "/a.txt"});
    }
    EXPECT_EQ(1, Run(CommandKind::kUnix2Dos, {folder_ / "a.txt"}));
    EXPECT_EQ("tarvel: a.txt: cannot create '" + out_ + "/a.txt': Permission denied\n",
              err_stream_.str());
    // The text of the first run, converted: the refused run has neither replaced nor shortened the
    // copy.
    EXPECT_EQ("old\r\n", ReadFile(out_ + "/a.txt"));
    EXPECT_EQ(mode_t{0444}, ModeOf(out_ + "/a.txt"));
}

// A file holding a NUL byte is converted as any other, and named on standard error; standard
// output counts it, and a plain text file is never named.
TEST_F(BatchModeTest, AFileWithANulByteIsConvertedAndNamedAsLookingBinary) {
    // The length is given because the literal holds a NUL byte; without it the string would end
    // after "P".
    const std::string binary("P\0\r\nx\n", 6);
    WriteFile(folder_ / "image.bin", binary);
    WriteFile(folder_ / "notes.txt", "1\n");
    EXPECT_EQ(1, Run(CommandKind::kUnix2Dos,
                     {folder_ / "image.bin", folder_ / "notes.txt", folder_ / "missing.txt"}));
    // image.bin sorts before missing.txt, yet its line comes second: the notes about binary files
    // follow the failures.
    EXPECT_EQ("tarvel: " + (folder_ / "missing.txt") +
                  ": cannot open: No such file or directory\n"
                  "tarvel: image.bin: looks binary (contains NUL bytes); converted anyway\n",
              err_stream_.str());
    // image.bin is counted twice, among the converted and as looking binary, so the first two
    // numbers alone add up to the three files.
    EXPECT_THAT(out_stream_.str(),
                ::testing::EndsWith("\n2 converted, 1 failed, 1 looks binary\n"));
    // The CR LF after the NUL byte stays as it is and the lone LF gains a CR, so 6 bytes become 7.
    EXPECT_EQ(std::string("P\0\r\nx\r\n", 7), ReadFile(out_ + "/image.bin"));
    EXPECT_EQ("1\r\n", ReadFile(out_ + "/notes.txt"));
}

// A name can neither drive the terminal nor forge a line: the failure and the binary lines
// quote it, and the path inside the reason too.
TEST_F(BatchModeTest, NamesWithControlCharactersAreQuotedOnStandardError) {
    // The escape sequence would switch a terminal to red if the name were printed as it is.
    const std::string escape = "e\033[31mred.bin";
    WriteFile(folder_ / escape, std::string("\0\n", 2));
    // Printed raw, the line break would end the message and let the rest of the name pass for a
    // message of its own.
    const std::string forged = "a\ntarvel: fake.txt";
    EXPECT_EQ(1, Run(CommandKind::kUnix2Dos, {folder_ / escape, folder_ / forged}));
    // The quoting is the shell's: plain stretches stand in single quotes and a control character
    // in $'...', so the broken name stays on one line. The two names get it in different places,
    // one as a path that failed and one in the note about binary files.
    EXPECT_EQ("tarvel: '" + (folder_ / "a") +
                  "'$'\\n''tarvel: fake.txt': cannot open: No such file or directory\n"
                  "tarvel: 'e'$'\\033''[31mred.bin': looks binary (contains NUL bytes); "
                  "converted anyway\n",
              err_stream_.str());
    // Only the message is quoted; the copy on disk carries the name with its raw escape byte.
    EXPECT_EQ(std::string("\0\r\n", 3), ReadFile(out_ + "/" + escape));
}

TEST_F(BatchModeTest, AnOutputFolderThatIsNoFolderIsAUsageError) {
    // Replaces the folder the fixture made with a path at which nothing exists.
    out_ = folder_ / "nowhere";
    WriteFile(folder_ / "a.txt", "x\n");
    EXPECT_EQ(2, Run(CommandKind::kUnix2Dos, {folder_ / "a.txt"}));
    EXPECT_EQ("tarvel: output folder '" + out_ +
                  "' is not an existing folder\nTry 'tarvel --help' for more information.\n",
              err_stream_.str());
    // The run was refused before it began, so there is not even a summary.
    EXPECT_EQ("", out_stream_.str());
}

// In place, each file is replaced by its converted copy and the output folder is not used; a
// file with nothing to change is counted apart, and every refusal gets its line and status 1.
TEST_F(BatchModeTest, InPlaceReplacesEachFileAndCountsTheUnchangedApart) {
    WriteFile(folder_ / "a.txt", "1\n2\n");
    WriteFile(folder_ / "b.txt", "1\r\n");
    WriteFile(folder_ / "c.txt", "1\n");
    ASSERT_EQ(0, link((folder_ / "c.txt").c_str(), (folder_ / "c2.txt").c_str()));
    Command command;
    command.kind = CommandKind::kUnix2Dos;
    command.in_place = true;
    command.files = {folder_ / "a.txt", folder_ / "b.txt", folder_ / "c.txt",
                     folder_ / "missing.txt"};
    // The output folder is left unset, and the umask 077 is stricter than usual to show below that
    // it plays no part in place.
    EXPECT_EQ(1, RunBatch(command, calls_, {out_stream_, err_stream_, false}, 077));
    // a.txt is converted, b.txt has CR LF already and is unchanged, c.txt and missing.txt fail.
    // Into a folder, a file like b.txt would count as converted, because a copy is still made.
    EXPECT_THAT(out_stream_.str(), ::testing::EndsWith("\n1 converted, 1 unchanged, 2 failed\n"));
    EXPECT_EQ("tarvel: " + (folder_ / "c.txt") +
                  ": cannot replace: it has 2 hard links, and replacing it would split them (the "
                  "other names "
                  "would keep the old bytes); it is left as it is\n"
                  "tarvel: " +
                  (folder_ / "missing.txt") + ": cannot open: No such file or directory\n",
              err_stream_.str());
    EXPECT_EQ("1\r\n2\r\n", ReadFile(folder_ / "a.txt"));
    // The replaced file keeps its own mode. A new copy under the umask 077 would have come out as
    // 0600.
    EXPECT_EQ(mode_t{0644}, ModeOf(folder_ / "a.txt"));
    EXPECT_EQ("1\r\n", ReadFile(folder_ / "b.txt"));
    EXPECT_EQ("1\n", ReadFile(folder_ / "c.txt"));
    EXPECT_TRUE(std::filesystem::is_empty(out_));
}

TEST_F(BatchModeTest, OnATerminalAProgressLineIsDrawnAndClearedAgain) {
    WriteFile(folder_ / "a.txt", "x\n");
    // The last argument says that standard error is a terminal; the text still goes to the string
    // stream, where it can be examined.
    EXPECT_EQ(0, Run(CommandKind::kUnix2Dos, {folder_ / "a.txt"}, true));
    const std::string err = err_stream_.str();
    // Searched for inside the text, because the line may be drawn more than once and its size
    // figure is not fixed.
    EXPECT_THAT(err, ContainsRegex("tarvel: file 1 of 1, [0-9.]+ MiB"));
    // A carriage return followed by the sequence that erases to the end of the line: whatever is
    // printed next starts on an empty line.
    EXPECT_TRUE(err.ends_with("\r\033[K")) << err;
}

TEST_F(BatchModeTest, QuietDropsTheProgressLineAndTheSummaryButNotTheFailures) {
    WriteFile(folder_ / "a.txt", "x\n");
    WriteFile(folder_ / "b.bin", std::string("\0\n", 2));
    // Both the terminal and quiet are on, so the missing progress line is the work of quiet and
    // not of the stream.
    EXPECT_EQ(1, Run(CommandKind::kUnix2Dos,
                     {folder_ / "a.txt", folder_ / "b.bin", folder_ / "missing.txt"}, true,
                     files::kCommonUmask, true));
    EXPECT_EQ("", out_stream_.str());
    EXPECT_EQ("tarvel: " + (folder_ / "missing.txt") +
                  ": cannot open: No such file or directory\n"
                  "tarvel: b.bin: looks binary (contains NUL bytes); converted anyway\n",
              err_stream_.str());
    EXPECT_EQ("x\r\n", ReadFile(out_ + "/a.txt"));
    EXPECT_EQ(std::string("\0\r\n", 3), ReadFile(out_ + "/b.bin"));
}

// Lists of names (--files-from, from a file or standard input, one a line or NUL-separated):
// every name becomes an entry as if it were typed, an empty one is skipped and said, and a list
// that cannot be read to its end converts nothing and says why.
TEST_F(BatchModeTest, NamesFromAListBecomeEntriesAsTypedOnes) {
    WriteFile(folder_ / "a.txt", "a\n");
    WriteFile(folder_ / "b.txt", "b\n");
    // A name that a list of lines cannot carry, since it would be split in two; it needs NUL
    // separation.
    WriteFile(folder_ / "new\nline.txt", "n\n");
    std::filesystem::create_directory(folder_ / "sub");
    WriteFile(folder_ / "sub/c.txt", "c\n");
    const std::string a = folder_ / "a.txt";
    const std::string b = folder_ / "b.txt";
    const std::string newline = folder_ / "new\nline.txt";
    struct Case {
        const char* what;
        std::string list;
        bool null_separated;
        bool from_standard_input;
        std::vector<std::string> typed;
        int status;
        std::vector<std::string> converted; // names in the output folder
        std::string err;
    };
    const std::string list_path = folder_ / "list";
    // A separator ends a name and does not begin another, so the last one may be left out. Empty
    // names are counted although they are skipped: a line break, a.txt and two line breaks are
    // three names, of which 1 and 3 are empty. A missing file is that file's failure and gives
    // status 1, while a NUL byte in a list of lines casts doubt on the whole list and gives status
    // 2 with nothing converted.
    const Case cases[] = {
        {"lines, the last without its line break",
         a + "\n" + b,
         false,
         false,
         {},
         0,
         {"a.txt", "b.txt"},
         ""},
        {"relative names, from the working folder",
         "a.txt\nsub/c.txt\n./b.txt\n",
         false,
         true,
         {},
         0,
         {"a.txt", "b.txt", "c.txt"},
         ""},
        {"NUL-separated, a name with a line break, the last without its NUL",
         std::string(a + '\0' + newline + '\0' + b),
         true,
         false,
         {},
         0,
         {"a.txt", "b.txt", "new\nline.txt"},
         ""},
        {"with typed names, a name twice is one entry",
         a + "\n" + a + "\n",
         false,
         true,
         {b, a},
         0,
         {"a.txt", "b.txt"},
         ""},
        {"empty names are skipped and said",
         "\n" + a + "\n\n",
         false,
         false,
         {},
         0,
         {"a.txt"},
         "tarvel: " + list_path +
             ": name 1 is empty; skipped\n"
             "tarvel: " +
             list_path + ": name 3 is empty; skipped\n"},
        {"an empty name from standard input, NUL-separated",
         std::string(a + '\0' + '\0'),
         true,
         true,
         {},
         0,
         {"a.txt"},
         "tarvel: standard input: name 2 is empty; skipped\n"},
        {"a missing file fails alone",
         a + "\n" + (folder_ / "missing.txt") + "\n",
         false,
         false,
         {},
         1,
         {"a.txt"},
         "tarvel: " + (folder_ / "missing.txt") + ": cannot open: No such file or directory\n"},
        {"NUL bytes in a list of lines: -0 forgotten",
         std::string(a + '\0' + b + '\0'),
         false,
         true,
         {},
         2,
         {},
         "tarvel: cannot read standard input: name 1 holds a NUL byte: names that end in NUL "
         "bytes (find -print0) need -0 (--null); nothing was converted\n"},
        {"an empty list converts nothing and fails nothing", "", false, false, {}, 0, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row starts with an empty output folder, so the listing compared below shows what
        // this row converted and nothing older.
        std::filesystem::remove_all(out_);
        std::filesystem::create_directory(out_);
        WriteFile(list_path, c.list);
        const auto previous = std::filesystem::current_path();
        std::filesystem::current_path(folder_.path());
        // The list file itself plays standard input: its descriptor is passed to RunBatch, which
        // reads names from it when the list is called "-". Rows that name the list by its path get
        // it as well and do not need it.
        const int list_fd = open(list_path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(list_fd, 0);
        Command command;
        command.kind = CommandKind::kUnix2Dos;
        command.output_folder = out_;
        command.files = c.typed;
        command.files_from = {c.from_standard_input ? "-" : list_path};
        command.null_separated = c.null_separated;
        out_stream_.str("");
        err_stream_.str("");
        EXPECT_EQ(c.status, RunBatch(command, calls_, {out_stream_, err_stream_, false, list_fd},
                                     files::kCommonUmask));
        // Put back before the checks; the change was needed for the relative names in the list.
        std::filesystem::current_path(previous);
        close(list_fd);
        EXPECT_EQ(c.err, err_stream_.str());
        EXPECT_EQ(c.converted, testing::FolderListing(out_));
        for (const std::string& name : c.converted) {
            EXPECT_THAT(ReadFile(out_ + "/" + name), ::testing::EndsWith("\r\n")) << name;
        }
    }
    // In place too.
    Command command;
    command.kind = CommandKind::kUnix2Dos;
    command.in_place = true;
    command.files_from = {list_path};
    command.null_separated = true;
    // The loop converted into a folder, so the inputs still have their line feeds. b.txt is left
    // off this list and serves as the counterexample below.
    WriteFile(list_path, std::string(a + '\0' + newline + '\0'));
    EXPECT_EQ(0, RunBatch(command, calls_, {out_stream_, err_stream_, false}, files::kCommonUmask));
    EXPECT_EQ("a\r\n", ReadFile(a));
    EXPECT_EQ("n\r\n", ReadFile(newline));
    EXPECT_EQ("b\n", ReadFile(b));
}

TEST_F(BatchModeTest, AListThatCannotBeReadConvertsNothingAndSaysWhy) {
    WriteFile(folder_ / "a.txt", "a\n");
    const std::string list_path = folder_ / "list";
    WriteFile(list_path, folder_ / "a.txt");
    struct Case {
        const char* what;
        std::string list;
        std::optional<testing::Fault> fault;
        std::string err;
    };
    // A folder can be opened for reading and fails only at the read, so its message says "cannot
    // read". The same folder given as an input file is reported as "cannot open".
    const Case cases[] = {
        {"missing", folder_ / "missing", std::nullopt,
         "tarvel: cannot open '" + (folder_ / "missing") +
             "': No such file or directory; nothing was converted\n"},
        {"a folder", folder_.path(), std::nullopt,
         "tarvel: cannot read '" + folder_.path().string() +
             "': Is a directory; nothing was converted\n"},
        {"a read that fails", list_path, testing::Fault{testing::Call::kRead, 1, EIO, ""},
         "tarvel: cannot read '" + list_path + "': Input/output error; nothing was converted\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fault set for one row must not reach into the next.
        calls_.ClearFaults();
        if (c.fault) {
            calls_.AddFault(*c.fault);
        }
        Command command;
        command.kind = CommandKind::kUnix2Dos;
        command.output_folder = out_;
        // A typed name that would convert on its own: the empty output folder below shows that an
        // unreadable list holds back the typed names too.
        command.files = {folder_ / "a.txt"};
        command.files_from = {c.list};
        err_stream_.str("");
        EXPECT_EQ(
            2, RunBatch(command, calls_, {out_stream_, err_stream_, false}, files::kCommonUmask));
        EXPECT_EQ(c.err, err_stream_.str());
        EXPECT_TRUE(std::filesystem::is_empty(out_));
    }
}

// Access time first and modification time second, the order in which utimensat takes them.
struct Times {
    struct timespec accessed;
    struct timespec modified;
};

// Reads the fields that hold nanoseconds, as whole seconds would hide a lost fraction. Links are
// followed.
Times TimesOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(0, stat(path.c_str(), &status)) << path;
    return {status.st_atim, status.st_mtim};
}

// Returns nothing because ASSERT_EQ leaves the function it stands in, which must then be void. A
// failure here ends this function and not the test that called it.
void SetTimes(const std::string& path, Times times) {
    const std::array<struct timespec, 2> both = {times.accessed, times.modified};
    ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), both.data(), 0)) << path;
}

::testing::AssertionResult SameTime(const struct timespec& expected,
                                    const struct timespec& actual) {
    // The result is an AssertionResult and not a bool, so that a mismatch can print both times; it
    // still converts to bool where it is compared with keep_date.
    if (expected.tv_sec == actual.tv_sec && expected.tv_nsec == actual.tv_nsec) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << actual.tv_sec << "." << actual.tv_nsec << " s, not "
                                         << expected.tv_sec << "." << expected.tv_nsec << " s";
}

// -k: the copy, and the file converted in place, keep the input's modification and access
// times as the file system kept them, to the nanosecond where it keeps them; the access time
// is the one from before the conversion read the file. Without -k they are the copy's own.
TEST_F(BatchModeTest, KeepDateKeepsTheInputsTimesOnTheCopyAndInPlace) {
    // A time before 1970 too: its fraction counts up from the second below.
    const Times set[] = {{{1'000'000'000, 987'654'321}, {981'173'106, 123'456'789}},
                         {{-86'400, 250'000'000}, {-1, 999'999'999}}};
    struct Case {
        const char* what;
        bool in_place;
        int jobs;
        bool keep_date;
    };
    const Case cases[] = {
        {"into a folder", false, 1, true},
        {"into a folder side by side", false, 8, true},
        {"in place", true, 1, true},
        {"into a folder, without -k", false, 1, false},
        {"in place, without -k", true, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(out_);
        std::filesystem::create_directory(out_);
        std::vector<std::string> inputs;
        std::vector<Times> kept;
        for (std::size_t i = 0; i < std::size(set); ++i) {
            const std::string path = folder_ / ("f" + std::to_string(i) + ".txt");
            // Each text holds lone line feeds, so the conversion has something to change;
            // otherwise the file would be left untouched in place and its times would prove
            // nothing.
            WriteFile(path, std::string(70'000, 'x') + "\n" + std::to_string(i) + "\n");
            // The pair -1 and 999'999'999 means one second before 1970 plus that many nanoseconds,
            // which is one nanosecond before 1970.
            SetTimes(path, set[i]);
            inputs.push_back(path);
            kept.push_back(TimesOf(path)); // as the file system keeps them
        }
        // Unchanged in place: left untouched, its times too, with or without -k.
        const std::string unchanged = folder_ / "unchanged.txt";
        WriteFile(unchanged, "u\r\n");
        SetTimes(unchanged, set[0]);
        const Times unchanged_times = TimesOf(unchanged);
        // Given only in place, where a file with nothing to change is not rewritten; into a folder
        // it would simply get a copy.
        if (c.in_place) {
            inputs.push_back(unchanged);
        }
        Command command;
        command.kind = CommandKind::kUnix2Dos;
        command.in_place = c.in_place;
        command.output_folder = c.in_place ? "" : out_;
        command.files = inputs;
        command.jobs = c.jobs;
        command.keep_date = c.keep_date;
        ASSERT_EQ(0,
                  RunBatch(command, calls_, {out_stream_, err_stream_, false}, files::kCommonUmask))
            << err_stream_.str();
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const std::string name = "f" + std::to_string(i) + ".txt";
            const std::string result = c.in_place ? folder_ / name : out_ + "/" + name;
            SCOPED_TRACE(result);
            // Looked at before it is read: a read may set the access time.
            const Times now = TimesOf(result);
            ASSERT_THAT(ReadFile(result), ::testing::EndsWith("\r\n"));
            // Works in both directions: with -k the times have to match, and without it they have
            // to differ. They do, since the times set above lie far in the past and the new file
            // gets those of the run.
            EXPECT_EQ(c.keep_date, SameTime(kept[i].modified, now.modified));
            EXPECT_EQ(c.keep_date, SameTime(kept[i].accessed, now.accessed));
        }
        // The access time is left out, because the run has to read the file to find that nothing
        // changes, and a read may move it.
        EXPECT_TRUE(SameTime(unchanged_times.modified, TimesOf(unchanged).modified));
    }
}

// --add-eol reaches every way a run converts: one after the other, side by side and in place;
// a file that ends in a line break already, or holds nothing, gets none.
TEST_F(BatchModeTest, AddEolGivesEachFileItsLastLineBreak) {
    struct Case {
        const char* what;
        CommandKind kind;
        bool in_place;
        int jobs;
        std::string added;
    };
    const Case cases[] = {
        {"unix2dos into a folder", CommandKind::kUnix2Dos, false, 1, "\r\n"},
        {"dos2unix side by side", CommandKind::kDos2Unix, false, 8, "\n"},
        {"unix2dos in place", CommandKind::kUnix2Dos, true, 1, "\r\n"},
        {"dos2unix in place", CommandKind::kDos2Unix, true, 1, "\n"},
    };
    // One text without a last line break, one with it and one empty. Under unix2dos they become
    // "last line\r\n", "ends\r\n" and an empty file: the added break is in the style being
    // converted to.
    const std::string texts[] = {"last line", "ends\n", ""};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(out_);
        std::filesystem::create_directory(out_);
        std::vector<std::string> inputs;
        for (std::size_t i = 0; i < std::size(texts); ++i) {
            inputs.push_back(folder_ / ("f" + std::to_string(i) + ".txt"));
            // Written anew for every row, because the in-place rows replace the inputs with
            // converted text.
            WriteFile(inputs.back(), texts[i]);
        }
        Command command;
        command.kind = c.kind;
        command.in_place = c.in_place;
        command.output_folder = c.in_place ? "" : out_;
        command.files = inputs;
        command.jobs = c.jobs;
        command.add_eol = true;
        ASSERT_EQ(0,
                  RunBatch(command, calls_, {out_stream_, err_stream_, false}, files::kCommonUmask))
            << err_stream_.str();
        const auto result = [&](std::size_t i) {
            const std::string name = "f" + std::to_string(i) + ".txt";
            return ReadFile(c.in_place ? folder_ / name : out_ + "/" + name);
        };
        EXPECT_EQ("last line" + c.added, result(0));
        // Exactly one break at the end: the existing one is converted and no second one follows.
        EXPECT_EQ(c.kind == CommandKind::kUnix2Dos ? "ends\r\n" : "ends\n", result(1));
        EXPECT_EQ("", result(2));
    }
}

// A copy whose times cannot be set fails alone and leaves nothing behind; in place the file
// stays as it was.
TEST_F(BatchModeTest, TimesThatCannotBeKeptFailTheFile) {
    for (const bool in_place : {false, true}) {
        SCOPED_TRACE(in_place ? "in place" : "into a folder");
        WriteFile(folder_ / "a.txt", "a\n");
        calls_.ClearFaults();
        // Lets the first attempt to set the times fail, which comes after the input could be
        // opened and converted.
        calls_.AddFault({testing::Call::kFutimens, 1, EPERM, ""});
        Command command;
        command.kind = CommandKind::kUnix2Dos;
        command.in_place = in_place;
        command.output_folder = in_place ? "" : out_;
        command.files = {folder_ / "a.txt"};
        command.keep_date = true;
        err_stream_.str("");
        EXPECT_EQ(
            1, RunBatch(command, calls_, {out_stream_, err_stream_, false}, files::kCommonUmask));
        // The path is left open in the pattern, but [^\n]* cannot cross a line break and the match
        // covers the whole text, so exactly one line was written.
        EXPECT_THAT(err_stream_.str(),
                    ::testing::MatchesRegex("tarvel: [^\n]*a\\.txt: cannot keep the times"
                                            "[^\n]*: Operation not permitted\n"));
        EXPECT_EQ("a\n", ReadFile(folder_ / "a.txt"));
        EXPECT_TRUE(std::filesystem::is_empty(out_));
        // The input and the output folder are all there is: no half-finished file stays beside the
        // input.
        EXPECT_EQ((std::vector<std::string>{"a.txt", "out"}),
                  testing::FolderListing(folder_.path()));
    }
}

// Real system calls that raise signals in the conversion of one input: during its n-th read,
// and when it is closed, which is after the run has seen a signal from that read.
class SignallingSystemCalls final : public ui::ForwardingSystemCalls {
public:
    // The member real_ is constructed after the base class, which can therefore only keep the
    // reference during its own construction and not call through it yet.
    explicit SignallingSystemCalls(std::string input)
        : ForwardingSystemCalls(real_), input_(std::move(input)) {}
    // The reads are counted from here.
    void RaiseDuringRead(int nth, int signal) {
        // Starting again from zero lets one object serve several runs, as the loop over the
        // signals does.
        reads_ = 0;
        read_nth_ = nth;
        read_signal_ = signal;
    }
    void RaiseAtClose(int signal) { close_signal_ = signal; }
    [[nodiscard]] int raised() const { return raised_; }

    int Open(const char* path, int flags, mode_t mode) override {
        const int fd = real_.Open(path, flags, mode);
        // Compares the text of the path, so the name given to the constructor must be spelled as
        // the run opens it. The descriptor is remembered because the later calls carry no path.
        if (fd >= 0 && input_ == path) {
            input_fd_ = fd;
        }
        return fd;
    }
    int Close(int fd) override {
        // The exchange overwrites its first argument when it fails, so it works on a copy and fd
        // stays right for the real close. On success it stores -1, so that another file that later
        // gets the same number is not taken for the input. It stands first in the condition to
        // happen even when no signal is set.
        int input = fd;
        if (input_fd_.compare_exchange_strong(input, -1) && close_signal_ != 0) {
            Raise(close_signal_);
        }
        return real_.Close(fd);
    }
    ssize_t Pread(int fd, void* buffer, std::size_t count, off_t offset) override {
        // Reads of other files are not counted, as the first half of the condition stops them. The
        // real read follows and succeeds, so whatever ends the run is the signal and not an error.
        if (fd == input_fd_ && ++reads_ == read_nth_) {
            Raise(read_signal_);
        }
        return real_.Pread(fd, buffer, count, offset);
    }

private:
    // Raises in the calling thread and returns only after a handler has run, so the signal is
    // noted before the read or the close goes on. The count goes up first and includes a signal
    // that is ignored.
    void Raise(int signal) {
        ++raised_;
        raise(signal);
    }

    files::PosixSystemCalls real_;
    std::string input_;
    std::atomic<int> input_fd_{-1};
    std::atomic<int> reads_{0};
    // The three settings are plain integers and must be set before a run starts; what changes
    // during a run is atomic.
    int read_nth_ = 0;
    int read_signal_ = 0;
    int close_signal_ = 0;
    std::atomic<int> raised_{0};
};

// A run of four files: "1.txt" converts, "2-missing.txt" fails, "3-big.txt" is where the
// signals come, "4.txt" comes after it.
class StopSignalTest : public ::testing::Test {
protected:
    StopSignalTest() {
        WriteFile(folder_ / "1.txt", "1\r\n");
        std::string big;
        // A million lines of 6 bytes make 6,000,000 bytes, enough for the file to take more than
        // one read, since the tests raise their signal in the second.
        for (int i = 0; i < 1'000'000; ++i) {
            big += "line\r\n";
        }
        WriteFile(big_, big);
        WriteFile(folder_ / "4.txt", "4\r\n");
    }

    int Run(bool quiet = false) {
        Command command;
        command.kind = CommandKind::kDos2Unix;
        command.output_folder = out_;
        // With a stop in big_, 1.txt is converted, 2-missing.txt has failed and 4.txt is the "1
        // more file" that was not started.
        command.files = {folder_ / "1.txt", folder_ / "2-missing.txt", big_, folder_ / "4.txt"};
        command.quiet = quiet;
        command.jobs = 1; // the moment the signal comes is one entry's: the next are not started
        return RunBatch(command, calls_, {out_stream_, err_stream_, false}, files::kCommonUmask);
    }

    // The failure comes before the big file in the list, so its line stands ahead of the one about
    // the stop.
    [[nodiscard]] std::string MissingLine() const {
        return "tarvel: " + (folder_ / "2-missing.txt") +
               ": cannot open: No such file or directory\n";
    }

    testing::TempFolder folder_;
    std::string out_ = [this] {
        std::filesystem::create_directory(folder_ / "out");
        return folder_ / "out";
    }();
    // Made from folder_ and passed on to calls_, so the three have to keep this order of
    // declaration.
    std::string big_ = folder_ / "3-big.txt";
    SignallingSystemCalls calls_{big_};
    std::ostringstream out_stream_;
    std::ostringstream err_stream_;
};

// The run stops in the file, removes what it wrote of it, starts nothing after it, and says so;
// the exit status is the one a shell gives a process the signal ended.
TEST_F(StopSignalTest, ASignalInTheMiddleOfAFileStopsTheRunAndSaysWhatItLeftUndone) {
    struct Case {
        int signal;
        const char* name;
        bool quiet;
    };
    const Case cases[] = {
        {SIGINT, "SIGINT", false},
        {SIGTERM, "SIGTERM", false},
        {SIGHUP, "SIGHUP", false},
        {SIGINT, "SIGINT", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.quiet ? " quiet" : ""));
        out_stream_.str("");
        err_stream_.str("");
        // Removed so that the check of 1.txt below proves this round and not an earlier one.
        std::filesystem::remove(out_ + "/1.txt");
        // Must exist before the run raises anything: by default each of these signals would end
        // the test process itself.
        const StopSignals stop_signals;
        calls_.RaiseDuringRead(2, c.signal);
        // For SIGINT, which is 2, this is 130. The signal decides the status, although the missing
        // file alone would have made it 1.
        EXPECT_EQ(128 + c.signal, Run(c.quiet));
        EXPECT_EQ(c.signal, ReceivedStopSignal());
        if (c.quiet) {
            EXPECT_EQ("", out_stream_.str());
        } else {
            // The stopped file is counted neither as converted nor as failed; only its own line on
            // standard error tells of it.
            EXPECT_THAT(
                out_stream_.str(),
                MatchesRegex("Done!  Duration:  [0-9:]+ - [0-9:]+\n1 converted, 1 failed\n"));
        }
        // Expected with quiet as well: it drops the summary but not the news that files are
        // missing from the output.
        EXPECT_EQ(MissingLine() + "tarvel: 3-big.txt: stopped by " + c.name +
                      "; its copy was not written; 1 more file was not started\n",
                  err_stream_.str());
        EXPECT_EQ("1\n", ReadFile(out_ + "/1.txt"));
        EXPECT_FALSE(testing::Exists(out_ + "/3-big.txt"));
        EXPECT_FALSE(testing::Exists(out_ + "/4.txt"));
    }
}

// In place, the stopped file is left byte for byte, the files before it are replaced and the
// ones after it untouched.
TEST_F(StopSignalTest, InPlaceTheStoppedFileIsLeftAsItWas) {
    const std::string big = ReadFile(big_);
    const StopSignals stop_signals;
    calls_.RaiseDuringRead(2, SIGTERM);
    Command command;
    command.kind = CommandKind::kDos2Unix;
    command.in_place = true;
    command.files = {folder_ / "1.txt", big_, folder_ / "4.txt"};
    EXPECT_EQ(128 + SIGTERM,
              RunBatch(command, calls_, {out_stream_, err_stream_, false}, files::kCommonUmask));
    // No file failed here, and still the status above is that of the signal.
    EXPECT_THAT(out_stream_.str(), ::testing::EndsWith("\n1 converted, 0 failed\n"));
    EXPECT_EQ("tarvel: 3-big.txt: stopped by SIGTERM; it is left as it was; 1 more file was not "
              "started\n",
              err_stream_.str());
    EXPECT_EQ("1\n", ReadFile(folder_ / "1.txt"));
    // Compared inside EXPECT_TRUE, so that a failure does not print two texts of 6,000,000 bytes.
    EXPECT_TRUE(big == ReadFile(big_));
    EXPECT_EQ("4\r\n", ReadFile(folder_ / "4.txt"));
    // The whole listing is compared to show that no partial copy of the stopped file remains
    // beside it.
    EXPECT_EQ((std::vector<std::string>{"1.txt", "3-big.txt", "4.txt", "out"}),
              testing::FolderListing(folder_.path().string()));
}

// The copy of the stopped file never replaces an older one: that stays byte for byte, and the
// line says so.
TEST_F(StopSignalTest, AnOlderCopyOfTheStoppedFileStaysAsItWas) {
    WriteFile(out_ + "/3-big.txt", "an older copy\n");
    const StopSignals stop_signals;
    calls_.RaiseDuringRead(2, SIGTERM);
    EXPECT_EQ(128 + SIGTERM, Run());
    EXPECT_EQ(MissingLine() +
                  "tarvel: 3-big.txt: stopped by SIGTERM; its copy was not written, and the older "
                  "copy in the output folder is left as it was; 1 more file was not started\n",
              err_stream_.str());
    EXPECT_EQ("an older copy\n", ReadFile(out_ + "/3-big.txt"));
    // Apart from the older copy there is only 1.txt: no partial file is left, and 4.txt was not
    // started.
    EXPECT_EQ((std::vector<std::string>{"1.txt", "3-big.txt"}), testing::FolderListing(out_));
}

TEST_F(StopSignalTest, ASecondSignalWhileTheRunStopsChangesNothing) {
    const StopSignals stop_signals;
    calls_.RaiseDuringRead(2, SIGINT);
    // The close comes while the run is already ending because of the first signal, which places
    // the second one in the middle of the clean-up.
    calls_.RaiseAtClose(SIGTERM);
    EXPECT_EQ(128 + SIGINT, Run());
    // Makes sure that the second signal really came; without it the checks around this one would
    // pass for the wrong reason.
    EXPECT_EQ(2, calls_.raised());
    // The first signal is the one that counts: the status is 130 for SIGINT and not 143 for
    // SIGTERM, and the line names SIGINT.
    EXPECT_EQ(SIGINT, ReceivedStopSignal());
    EXPECT_THAT(err_stream_.str(),
                ::testing::EndsWith("3-big.txt: stopped by SIGINT; its copy was not written; 1 "
                                    "more file was not started\n"));
    EXPECT_FALSE(testing::Exists(out_ + "/3-big.txt"));
}

// As under nohup: a signal the program was started ignoring does not stop it.
TEST_F(StopSignalTest, ASignalIgnoredWhenTheProgramStartsStaysIgnored) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction previous {};
    // Has to happen before StopSignals is constructed, since the test is about a signal that is
    // already ignored at that moment.
    ASSERT_EQ(0, sigaction(SIGHUP, &ignore, &previous));
    {
        // The inner block ends the life of this object before SIGHUP is given back its previous
        // action.
        const StopSignals stop_signals;
        calls_.RaiseDuringRead(2, SIGHUP);
        // The 1 comes from the missing file. A stop by SIGHUP would have given 129.
        EXPECT_EQ(1, Run());
        EXPECT_EQ(0, ReceivedStopSignal());
    }
    sigaction(SIGHUP, &previous, nullptr);
    // Shows that the signal was raised and had no effect, rather than never sent.
    EXPECT_EQ(1, calls_.raised());
    EXPECT_EQ(MissingLine(), err_stream_.str());
    // Each line shrinks from 6 bytes to 5, so 6,000,000 bytes must give 5,000,000: the big file
    // was converted to its end. Multiplying first keeps the division exact.
    EXPECT_EQ(std::filesystem::file_size(big_) * 5 / 6,
              std::filesystem::file_size(out_ + "/3-big.txt"));
    EXPECT_EQ("4\n", ReadFile(out_ + "/4.txt"));
}

// Runs the info command, which only reads: there is no output folder and no umask. Here out_ is
// the stream that stands for standard output, not a folder as in the other fixtures.
class InfoTest : public ::testing::Test {
protected:
    int Run(std::vector<std::string> files) {
        Command command;
        command.kind = CommandKind::kInfo;
        command.files = std::move(files);
        return RunInfo(command, calls_, out_, err_);
    }

    testing::TempFolder folder_;
    testing::FaultySystemCalls calls_;
    std::ostringstream out_;
    std::ostringstream err_;
};

// One row per file in the order given, the counts aligned under a header; a CR LF pair that
// straddles the first megabyte, where the reads are cut, is one pair.
TEST_F(InfoTest, PrintsAnAlignedTableOfTheBreaksOfEachFile) {
    const std::size_t mebibyte = std::size_t{1} << 20;
    // One byte short of a mebibyte, so the CR is the last byte of the first one and the LF the
    // first byte of the next. Counted apart, they would show as a lone CR and one more lone LF.
    std::string straddling(mebibyte - 1, 'x');
    straddling += "\r\n";
    for (int i = 0; i < 12'000; ++i) {
        straddling += "line\n";
    }
    WriteFile(folder_ / "notes.txt", "a\r\nb\r\nc\r\n");
    WriteFile(folder_ / "run.sh", "#!/bin/sh\necho hi\n");
    WriteFile(folder_ / "mac.txt", "a\rb\r");
    // Holds one CR LF, one lone LF and one lone CR after a NUL byte. The length is given because
    // of that byte.
    WriteFile(folder_ / "logo.bmp", std::string("BM\0\r\n\n\r\x01", 8));
    WriteFile(folder_ / "empty.txt", "");
    WriteFile(folder_ / "large.txt", straddling);
    const std::string f = folder_.path().string() + "/";
    EXPECT_EQ(0, Run({f + "notes.txt", f + "run.sh", f + "mac.txt", f + "logo.bmp", f + "empty.txt",
                      f + "large.txt"}));
    // The verdict names the kind of break when there is just one, "mixed" when there are several
    // and "none" for a file without any. A NUL byte outranks them: logo.bmp has all three kinds
    // and is still "binary".
    EXPECT_EQ("CRLF  lone LF  lone CR  binary  encoding  verdict  wanted  from  file\n"
              "   3        0        0  no      bytes     crlf     -       -     " +
                  f +
                  "notes.txt\n"
                  "   0        2        0  no      bytes     lf       -       -     " +
                  f +
                  "run.sh\n"
                  "   0        0        2  no      bytes     cr       -       -     " +
                  f +
                  "mac.txt\n"
                  "   1        1        1  yes     bytes     binary   -       -     " +
                  f +
                  "logo.bmp\n"
                  "   0        0        0  no      bytes     none     -       -     " +
                  f +
                  "empty.txt\n"
                  "   1    12000        0  no      bytes     mixed    -       -     " +
                  f + "large.txt\n",
              out_.str());
    EXPECT_EQ("", err_.str());
}

TEST_F(InfoTest, AFileThatCannotBeReadFailsAloneAndTheStatusIsOne) {
    WriteFile(folder_ / "a.txt", "a\n");
    // Larger than one read, so that there is a second one to fail after the first part has been
    // counted.
    WriteFile(folder_ / "b.txt", std::string(3'000'000, '\n'));
    calls_.AddFault({testing::Call::kPread, 2, EIO, "b.txt"});
    const std::string f = folder_.path().string() + "/";
    EXPECT_EQ(1, Run({f + "missing.txt", f + "a.txt", f + "b.txt", folder_.path().string()}));
    EXPECT_EQ("tarvel: " + f +
                  "missing.txt: cannot open: No such file or directory\n"
                  "tarvel: " +
                  f +
                  "b.txt: cannot read: Input/output error\n"
                  "tarvel: " +
                  folder_.path().string() + ": cannot open: Is a directory\n",
              err_.str());
    // b.txt has no row: the counts from its first read are dropped, not printed as if they were
    // the whole file.
    EXPECT_EQ("CRLF  lone LF  lone CR  binary  encoding  verdict  wanted  from  file\n"
              "   0        1        0  no      bytes     lf       -       -     " +
                  f + "a.txt\n",
              out_.str());
    // The descriptors are closed on the failing paths too, such as that of b.txt after its read
    // error.
    EXPECT_EQ(0, calls_.open_descriptors());
}

TEST_F(InfoTest, NamesInTheTableAndTheErrorLinesAreQuoted) {
    const std::string f = folder_.path().string() + "/";
    WriteFile(f + "tab\there.txt", "a\n");
    EXPECT_EQ(1, Run({f + "tab\there.txt", f + "gone\r.txt"}));
    // A raw tab in the name would shift the text in its row, so the table quotes it just as the
    // messages do.
    EXPECT_EQ("CRLF  lone LF  lone CR  binary  encoding  verdict  wanted  from  file\n"
              "   0        1        0  no      bytes     lf       -       -     '" +
                  f + "tab'$'\\t''here.txt'\n",
              out_.str());
    // A raw carriage return would send the cursor back to the start of the line and let the rest
    // of the name overwrite the message.
    EXPECT_EQ("tarvel: '" + f + "gone'$'\\r''.txt': cannot open: No such file or directory\n",
              err_.str());
}

// A file with a byte-order mark is counted in its code units and its encoding named; the column
// is as wide as its longest name.
TEST_F(InfoTest, MarkedFilesAreCountedInTheirUnitsAndTheirEncodingNamed) {
    // The literal is split after the mark because "a" is a hexadecimal digit and would be read as
    // part of the escape. The last two bytes look like LF and CR but form one code unit, 0x0D0A,
    // which is no line break. That leaves one CR LF and one lone LF, hence "mixed".
    WriteFile(folder_ / "le.txt", std::string("\xFF\xFE"
                                              "a\0\r\0\n\0b\0\n\0\x0A\x0D",
                                              14));
    WriteFile(folder_ / "be.txt", std::string("\xFE\xFF"
                                              "\0\r\0a",
                                              6));
    // The mark begins with the two bytes of the UTF-16LE mark, so the longer one has to be tried
    // first. The last unit is a whole NUL character, which makes the file binary; the zero bytes
    // inside ordinary units, as in le.txt, do not.
    WriteFile(folder_ / "le32.txt", std::string("\xFF\xFE\0\0\n\0\0\0\0\0\0\0", 12));
    WriteFile(folder_ / "be32.txt", std::string("\0\0\xFE\xFF\0\0\0\r\0\0\0\n", 12));
    // Split for the same reason: the "a" would otherwise join the escape before it.
    WriteFile(folder_ / "mark8.txt", "\xEF\xBB\xBF"
                                     "a\r\n");
    const std::string f = folder_.path().string() + "/";
    EXPECT_EQ(0,
              Run({f + "le.txt", f + "be.txt", f + "le32.txt", f + "be32.txt", f + "mark8.txt"}));
    // "UTF-8 with mark" is the longest name, and every row and the header are padded to its width,
    // including the rows with shorter names.
    EXPECT_EQ("CRLF  lone LF  lone CR  binary  encoding         verdict  wanted  from  file\n"
              "   1        1        0  no      UTF-16LE         mixed    -       -     " +
                  f +
                  "le.txt\n"
                  "   0        0        1  no      UTF-16BE         cr       -       -     " +
                  f +
                  "be.txt\n"
                  "   0        1        0  yes     UTF-32LE         binary   -       -     " +
                  f +
                  "le32.txt\n"
                  "   1        0        0  no      UTF-32BE         crlf     -       -     " +
                  f +
                  "be32.txt\n"
                  "   1        0        0  no      UTF-8 with mark  crlf     -       -     " +
                  f + "mark8.txt\n",
              out_.str());
}

TEST_F(InfoTest, WideCountsWidenTheirColumn) {
    // The count has seven digits, as many as "lone CR" has characters, so it fills its column
    // completely and the columns after it stay in line.
    WriteFile(folder_ / "wide.txt", std::string(1'234'567, '\r'));
    EXPECT_EQ(0, Run({folder_ / "wide.txt"}));
    EXPECT_EQ("CRLF  lone LF  lone CR  binary  encoding  verdict  wanted  from  file\n"
              "   0        0  1234567  no      bytes     cr       -       -     " +
                  (folder_ / "wide.txt") + "\n",
              out_.str());
}

} // namespace
} // namespace tarvel::app
