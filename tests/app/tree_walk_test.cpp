// -r: folder trees walked into an output folder and in place, through batch mode.

#include "app/batch_mode.h"
#include "app/command_line.h"
#include "app/info_command.h"
#include "files/process_umask.h"
#include "support/faulty_system_calls.h"
#include "support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tarvel::app {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::ReadFile;
using testing::WriteFile;

// What stands in a tree, by path under its top: a regular file's bytes, or what else it is.
// Nothing is followed: a link is named with its text.
void AddTree(const std::string& top, const std::string& prefix,
             std::map<std::string, std::string>& tree) {
    // The iterator gives entries in no fixed order. The map sorts them by path, so two trees
    // compare equal whatever order they were read in.
    for (const fs::directory_entry& entry : fs::directory_iterator(top)) {
        const std::string name = entry.path().filename().string();
        const std::string path = prefix + name;
        struct stat status {};
        // lstat looks at the link itself. A stat would follow it, and the link "loop", which
        // points to itself, would fail here. The ASSERT leaves only this call: callers higher up
        // go on with what has been gathered so far.
        ASSERT_EQ(0, lstat(entry.path().c_str(), &status)) << path;
        if (S_ISLNK(status.st_mode)) {
            tree[path] = "link to " + fs::read_symlink(entry.path()).string();
        } else if (S_ISREG(status.st_mode)) {
            tree[path] = ReadFile(entry.path().string());
        } else if (S_ISDIR(status.st_mode)) {
            // The folder gets an entry of its own before its contents, so an empty folder or one
            // too many shows up in a comparison. The prefix grows with the depth: "sub/" and then
            // "sub/deep/" give the key "sub/deep/b.txt".
            tree[path] = "folder";
            AddTree(entry.path().string(), path + "/", tree);
        } else {
            // Anything else is only noted and not opened: reading a FIFO that has no writer would
            // block the test.
            tree[path] = "special";
        }
    }
}

// Takes a snapshot that can be compared with ==. AddTree is separate because a gtest ASSERT may
// only stand in a function returning void. Paths are relative to top, and top itself has no entry,
// so an empty folder gives an empty map.
std::map<std::string, std::string> TreeOf(const fs::path& top) {
    std::map<std::string, std::string> tree;
    AddTree(top.string(), "", tree);
    return tree;
}

// Runs the parser alone, with no files touched. The rows mix long options, short ones and bundles:
// "-rvi" sets three options at once, while in "-rqo" the last letter takes the next argument as
// its value. After "--" the word "-r" is a file name, so recursive stays false.
TEST(TreeWalkCommandLineTest, RecursiveAndVerboseAreOptionsOfEveryCommandThatTakesFiles) {
    struct Case {
        std::vector<std::string> args;
        CommandKind kind;
        bool recursive;
        bool verbose;
    };
    const Case cases[] = {
        {{"unix2dos", "-r", "-o", "out", "src"}, CommandKind::kUnix2Dos, true, false},
        {{"dos2unix", "--recursive", "--verbose", "-i", "src"}, CommandKind::kDos2Unix, true, true},
        {{"unix2dos", "-rvi", "src"}, CommandKind::kUnix2Dos, true, true},
        {{"unix2dos", "-rqo", "out", "src"}, CommandKind::kUnix2Dos, true, false},
        {{"info", "-r", "-v", "src"}, CommandKind::kInfo, true, true},
        {{"info", "-r", "--no-ignore", "src"}, CommandKind::kInfo, true, false},
        {{"unix2dos", "-r", "--no-ignore", "-i", "src"}, CommandKind::kUnix2Dos, true, false},
        {{"info", "--", "-r"}, CommandKind::kInfo, false, false},
        // A tree is never a filter: without a folder or -i it is a usage error.
        {{"unix2dos", "-r"}, CommandKind::kUsageError, true, false},
        {{"unix2dos", "-r", "src"}, CommandKind::kUsageError, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Command command = ParseCommandLine(c.args);
        EXPECT_EQ(c.kind, command.kind) << command.error;
        // For a usage error only the kind is checked. The two flags in those rows fill the fields
        // and are not compared.
        if (command.kind != CommandKind::kUsageError) {
            EXPECT_EQ(c.recursive, command.recursive);
            EXPECT_EQ(c.verbose, command.verbose);
        }
    }
    EXPECT_THAT(ParseCommandLine({"unix2dos", "-r", "src"}).error, HasSubstr("-r needs"));
}

// Fixture for walks over real folders. gtest builds a new one for each test, so folder, counters
// and streams start fresh there. Within one test they carry over from run to run: Run empties the
// streams, but the counts and faults in calls_ stay.
class TreeWalkTest : public ::testing::Test {
protected:
    // The tree under src: nested folders, one name in two folders, version-control folders,
    // links to a file and a folder and a loop, a FIFO, a binary-looking file, names that are not
    // UTF-8 or hold a newline, an empty folder.
    void MakeTree() {
        const std::string src = folder_ / "src";
        fs::create_directories(src + "/sub/deep");
        fs::create_directories(src + "/sub/.svn");
        fs::create_directories(src + "/.git/objects");
        fs::create_directories(src + "/empty");
        WriteFile(src + "/a.txt", "1\n2\n");
        WriteFile(src + "/sub/a.txt", "x\ny\n");
        // One line ends in CR LF already and one in LF. A right conversion to DOS adds a single
        // CR, giving "crlf\r\nlf\r\n"; doubling the first CR would show.
        WriteFile(src + "/sub/deep/b.txt", "crlf\r\nlf\n");
        WriteFile(src + "/sub/.svn/entries", "svn\n");
        WriteFile(src + "/.git/config", "git\n");
        WriteFile(src + "/.git/objects/o", "o\n");
        // The length is given because a plain literal would end at the NUL: a, NUL, LF, b, LF make
        // 5 bytes.
        WriteFile(src + "/bin.dat", std::string("a\0\nb\n", 5));
        // The bytes 0xFF and 0xFE occur in no valid UTF-8 text. The dot ends the second hex
        // escape; a letter from a to f in its place would be read as part of it.
        WriteFile(src + "/\xff\xfe.txt", "latin\n");
        WriteFile(src + "/new\nline.txt", "n\n");
        // The link texts are relative, so they resolve from src, where the links stand. The third
        // one names itself and can't be resolved at all.
        ASSERT_EQ(0, symlink("a.txt", (src + "/link-to-file").c_str()));
        ASSERT_EQ(0, symlink("sub", (src + "/link-to-folder").c_str()));
        ASSERT_EQ(0, symlink("loop", (src + "/loop").c_str()));
        ASSERT_EQ(0, mkfifo((src + "/fifo").c_str(), 0600));
    }

    // Empties both streams first, so that each check sees the output of the latest run alone. The
    // result is the exit status: the tests expect 0 when nothing failed, even if files were
    // skipped, and 1 when any entry failed.
    int Run(const Command& command) {
        out_stream_.str("");
        err_stream_.str("");
        return RunBatch(command, calls_, {out_stream_, err_stream_, false}, files::kCommonUmask);
    }

    // Fills in only what the walks share. The caller still has to choose output_folder or in_place
    // before Run, and may set jobs, force, verbose and the filters.
    Command Recursive(CommandKind kind, std::vector<std::string> files) {
        Command command;
        command.kind = kind;
        command.recursive = true;
        command.files = std::move(files);
        return command;
    }

    // Drops the first line of standard output and returns the rest with its final newline, which
    // is why exact comparisons end in "\n". Output without a newline comes back whole. If only one
    // line had been written, the result would be empty.
    [[nodiscard]] std::string CountLine() const {
        const std::string out = out_stream_.str();
        const std::size_t cut = out.find('\n');
        return cut == std::string::npos ? out : out.substr(cut + 1);
    }

    testing::TempFolder folder_;
    testing::FaultySystemCalls calls_;
    std::ostringstream out_stream_;
    std::ostringstream err_stream_;
};

// The links, the FIFO and the two version-control folders.
constexpr int kSkippedInTree = 6;

// One expected map serves all four cases, so neither the number of jobs nor the place of the
// output folder may change the copies. The output inside the tree is the delicate case: walking
// into it would convert the copies again.
TEST_F(TreeWalkTest, AFolderTreeIsMirroredUnderTheOutputFolderWhateverTheJobs) {
    MakeTree();
    // Taken before any output folder exists, as the measure for "the input was not touched" after
    // each run.
    const auto input = TreeOf(folder_.path() / "src");
    // Only folders on the way to a copied file are expected. The folder "empty" has no entry, nor
    // have the links, the FIFO and the version-control folders.
    const std::map<std::string, std::string> copies = {
        {"src", "folder"},
        {"src/a.txt", "1\r\n2\r\n"},
        {"src/bin.dat", std::string("a\0\nb\n", 5)},
        {"src/new\nline.txt", "n\r\n"},
        {"src/sub", "folder"},
        {"src/sub/a.txt", "x\r\ny\r\n"},
        {"src/sub/deep", "folder"},
        {"src/sub/deep/b.txt", "crlf\r\nlf\r\n"},
        {"src/\xff\xfe.txt", "latin\r\n"},
    };
    struct Case {
        std::string name;
        std::string output; // under the test's folder
        int jobs;
        bool verbose;
    };
    const Case cases[] = {
        {"beside the tree, one after the other", "out1", 1, false},
        {"beside the tree, side by side", "out8", 8, true},
        {"inside the tree", "src/out", 1, true},
        {"inside the tree, side by side", "src/out8", 8, false},
    };
    std::string first_err;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = folder_ / c.output;
        fs::create_directory(out);
        const bool inside = c.output.starts_with("src/");
        Command command = Recursive(CommandKind::kUnix2Dos, {folder_ / "src"});
        command.output_folder = out;
        command.jobs = c.jobs;
        command.verbose = c.verbose;
        EXPECT_EQ(0, Run(command)) << err_stream_.str();
        EXPECT_EQ(copies, TreeOf(out));
        // bin.dat looks binary: copied unchanged, and counted as skipped.
        const int skipped = kSkippedInTree + 1 + (inside ? 1 : 0);
        // Five text files are converted. Beside the tree 6 + 1 = 7 entries are skipped, with
        // bin.dat as the seventh; inside it the output folder is passed over too, which makes 8.
        EXPECT_EQ("5 converted, 0 failed, " + std::to_string(skipped) + " skipped\n", CountLine());
        // The note about bin.dat must appear in verbose runs and be absent from the others, so
        // both directions are checked in one comparison.
        EXPECT_EQ(c.verbose,
                  err_stream_.str().find("tarvel: src/bin.dat: looks binary; copied "
                                         "unchanged (--force converts it)") != std::string::npos);
        if (c.verbose) {
            // Folders are reported with a slash at the end, links and the FIFO without one.
            // "src/link-to-folder" has none, since it is treated as a link and not as the folder
            // it leads to.
            for (const std::string name : {"src/.git/", "src/sub/.svn/", "src/link-to-file",
                                           "src/link-to-folder", "src/loop", "src/fifo"}) {
                EXPECT_THAT(err_stream_.str(), HasSubstr("tarvel: " + name + ": "));
            }
            EXPECT_EQ(inside, err_stream_.str().find("the output folder") != std::string::npos);
        } else {
            EXPECT_EQ(std::string::npos, err_stream_.str().find("symbolic link"));
        }
        auto untouched = TreeOf(folder_.path() / "src");
        if (inside) {
            // Cutting four characters removes "src/", because TreeOf(src) names its entries
            // without it: "src/out8" becomes "out8". This takes out the output folder and
            // everything under it, leaving what should equal the input.
            std::erase_if(untouched, [&](const auto& entry) {
                return entry.first.starts_with(c.output.substr(4));
            });
        }
        // The sizes are compared before the loop, because untouched[path] adds an empty entry for
        // a name it lacks. Equal sizes together with equal bytes for every input path mean that
        // nothing was added, lost or changed.
        EXPECT_EQ(input.size(), untouched.size());
        for (const auto& [path, bytes] : input) {
            if (!inside || !path.starts_with("out")) {
                EXPECT_EQ(bytes, untouched[path]) << path;
            }
        }
        // The next case counts the entries of src again. An "out" left behind would be one folder
        // more for it to walk, and the size check above would fail.
        if (inside) {
            fs::remove_all(out);
        }
        // Run again into a tree that stands already: its folders are used, its copies replaced.
        if (!inside) {
            EXPECT_EQ(0, Run(command)) << err_stream_.str();
            EXPECT_EQ(copies, TreeOf(out));
        }
    }
}

// Each copy used to make and enter every folder of its path anew: a folder is made once, and the
// copies after the first find it open.
TEST_F(TreeWalkTest, EachFolderOfTheCopiesIsMadeOnceWhateverTheNumberOfFiles) {
    const std::string src = folder_ / "src";
    // The folders a/b and a/c share their parent, which must be made only once. With src itself
    // that gives the five folders counted below, for 3 times 5 = 15 files.
    for (const std::string sub : {"/a/b", "/a/c", "/d"}) {
        fs::create_directories(src + sub);
        for (int i = 0; i < 5; ++i) {
            WriteFile(src + sub + "/f" + std::to_string(i) + ".txt", "1\n");
        }
    }
    const std::string out = folder_ / "out";
    fs::create_directory(out);
    Command command = Recursive(CommandKind::kUnix2Dos, {src});
    command.output_folder = out;
    command.jobs = 1;
    // src, src/a, src/a/b, src/a/c, src/d; none a second time.
    for (const int made : {5, 0}) {
        // The counter runs on over the life of calls_, so only the difference belongs to this run.
        // In the second round the folders stand already, and not one mkdirat may be made, though
        // all 15 files are written again.
        const int before = calls_.count(testing::Call::kMkdirat);
        EXPECT_EQ(0, Run(command)) << err_stream_.str();
        EXPECT_EQ(made, calls_.count(testing::Call::kMkdirat) - before);
        // With nothing skipped the line ends after the failures; there is no ", 0 skipped".
        EXPECT_EQ("15 converted, 0 failed\n", CountLine());
        EXPECT_EQ("1\r\n", testing::ReadFile(out + "/src/a/b/f4.txt"));
    }
}

// The arguments overlap on purpose: src contains both src/sub and src/a.txt. Without a check for
// files already reached, some would be handled twice in one run.
TEST_F(TreeWalkTest, InPlaceEveryFileOfTheTreeIsConvertedOnceAndBinaryFilesAreLeft) {
    MakeTree();
    const std::string src = folder_ / "src";
    // The order of the rounds matters. The first converts the text files and leaves bin.dat; the
    // second works on that same tree, so only bin.dat is left for --force to change.
    for (const bool force : {false, true}) {
        SCOPED_TRACE(force ? "--force" : "without --force");
        Command command = Recursive(CommandKind::kUnix2Dos, {src, src + "/sub", src + "/a.txt"});
        command.in_place = true;
        command.force = force;
        command.verbose = true;
        EXPECT_EQ(0, Run(command)) << err_stream_.str();
        auto tree = TreeOf(src);
        EXPECT_EQ("1\r\n2\r\n", tree["a.txt"]);
        EXPECT_EQ("x\r\ny\r\n", tree["sub/a.txt"]);
        EXPECT_EQ("crlf\r\nlf\r\n", tree["sub/deep/b.txt"]);
        EXPECT_EQ("n\r\n", tree["new\nline.txt"]);
        EXPECT_EQ("latin\r\n", tree["\xff\xfe.txt"]);
        // Forced, each of the two LF bytes gains a CR and 5 bytes become 7. The NUL stays where it
        // was.
        EXPECT_EQ(force ? std::string("a\0\r\nb\r\n", 7) : std::string("a\0\nb\n", 5),
                  tree["bin.dat"]);
        // Never through a link, nor inside a version-control folder.
        EXPECT_EQ("git\n", tree[".git/config"]);
        EXPECT_EQ("svn\n", tree["sub/.svn/entries"]);
        EXPECT_EQ("link to a.txt", tree["link-to-file"]);
        EXPECT_EQ("special", tree["fifo"]);
        // sub walked twice and a.txt given again: converted once each, and the later names say
        // which earlier one they reached (a copy may take the identity a replaced file had).
        // The second walk of sub passes over its .svn once more.
        EXPECT_THAT(CountLine(), HasSubstr(" 0 failed, "));
        for (const std::string name : {"a.txt", "sub/a.txt", "sub/deep/b.txt"}) {
            EXPECT_THAT(err_stream_.str(),
                        HasSubstr(": the same file as '" + src + "/" + name + "'; converted once"));
        }
        // Six entries of the tree, .svn met a second time, and three files reached again make 10.
        // Without --force bin.dat is skipped as well, which makes 11.
        EXPECT_THAT(CountLine(), HasSubstr(force ? ", 10 skipped" : ", 11 skipped"));
        if (!force) {
            EXPECT_THAT(err_stream_.str(), HasSubstr("tarvel: src/bin.dat: looks binary; left"));
        }
        // The second round finds nothing to change but bin.dat, converted by --force.
        if (force) {
            // The five text files got their CR LF ends in the first round and now count as
            // unchanged, not as converted.
            EXPECT_THAT(CountLine(), HasSubstr("1 converted, 5 unchanged"));
        }
    }
}

// Binary-looking files met while walking: a NUL after CR LF pairs, and one only late in a file
// of many blocks, so that what was converted before it is thrown away and the copy starts over.
class BinaryInTreeTest : public TreeWalkTest {
protected:
    void MakeBinaryTree() {
        const std::string src = folder_ / "src";
        fs::create_directories(src + "/bin");
        std::string late;
        // 200000 lines of 6 bytes put 1,200,000 bytes in front of the first NUL. The file looks
        // like plain text until long after conversion has begun.
        for (int i = 0; i < 200000; ++i) {
            late += "line\r\n";
        }
        // The explicit length keeps the NUL that opens this literal: NUL, CR, LF, three letters,
        // CR, LF are 8 bytes. Without it the string would be empty and the file would be text
        // throughout.
        late += std::string("\0\r\nend\r\n", 8);
        WriteFile(src + "/early.bin", std::string("a\r\nb\r\n\0c\r\n", 10));
        WriteFile(src + "/bin/late.bin", late);
        WriteFile(src + "/t.txt", "x\r\ny\r\n");
    }

    // The expected result, worked out apart from the code under test. A CR is dropped only when an
    // LF follows directly; a lone CR, or one at the very end, stays. So "a\r\r\nb\r" becomes
    // "a\r\nb\r".
    static std::string Dos2Unix(const std::string& bytes) {
        std::string converted;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] != '\r' || i + 1 == bytes.size() || bytes[i + 1] != '\n') {
                converted += bytes[i];
            }
        }
        return converted;
    }
};

// How a file was reached decides its fate. One met while walking that looks binary is copied as it
// is; one named as an argument, or any under --force, is converted with a notice. Both files hold
// CR LF pairs, so a copy and a conversion differ in their bytes.
TEST_F(BinaryInTreeTest, WhileWalkingABinaryFileIsCopiedByteForByteUnlessForce) {
    MakeBinaryTree();
    const std::string src = folder_ / "src";
    const auto input = TreeOf(src);
    struct Case {
        std::string name;
        int jobs;
        bool force;
        bool named; // the binary files named one by one rather than met while walking
    };
    const Case cases[] = {
        {"walked, one after the other", 1, false, false},
        {"walked, side by side", 8, false, false},
        {"walked with --force, one after the other", 1, true, false},
        {"walked with --force, side by side", 8, true, false},
        {"named, one after the other", 1, false, true},
        {"named, side by side", 8, false, true},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets an output folder of its own, so copies from an earlier case can't
        // satisfy a later one.
        const std::string out = folder_ / ("out" + std::to_string(run++));
        fs::create_directory(out);
        Command command =
            Recursive(CommandKind::kDos2Unix,
                      c.named ? std::vector<std::string>{src + "/early.bin", src + "/bin/late.bin"}
                              : std::vector<std::string>{src});
        command.output_folder = out;
        command.jobs = c.jobs;
        command.force = c.force;
        // The note that a binary file was copied unchanged is only written in verbose runs, and
        // the checks below look for it.
        command.verbose = true;
        EXPECT_EQ(0, Run(command)) << err_stream_.str();
        const bool copied = !c.force && !c.named;
        // A named file lands directly in the output folder under its last name, while a walked one
        // keeps its path from src on. Messages use the same names as the copies.
        const std::string early = c.named ? "early.bin" : "src/early.bin";
        const std::string late = c.named ? "late.bin" : "src/bin/late.bin";
        const auto tree = TreeOf(out);
        for (const auto& [copy, original] :
             {std::pair{early, "early.bin"}, std::pair{late, "bin/late.bin"}}) {
            // Stops here if a copy is missing, since at() below would throw instead of reporting
            // which one.
            ASSERT_TRUE(tree.contains(copy)) << copy;
            const std::string& bytes = input.at(original);
            EXPECT_EQ(copied ? bytes : Dos2Unix(bytes), tree.at(copy)) << copy;
            // Exactly one of the two messages may appear for each file: "copied unchanged" or the
            // notice that it looks binary although it was converted.
            EXPECT_EQ(copied, err_stream_.str().find("tarvel: " + copy +
                                                     ": looks binary; copied unchanged "
                                                     "(--force converts it)") != std::string::npos);
            EXPECT_EQ(!copied, err_stream_.str().find("tarvel: " + copy +
                                                      ": looks binary (contains NUL bytes)") !=
                                   std::string::npos);
        }
        if (!c.named) {
            EXPECT_EQ("x\ny\n", tree.at("src/t.txt"));
        }
        // Walked: t.txt is converted and the two binary files are skipped. Named: only the two are
        // given, and both are converted. Forced: all three are converted, and two of them are
        // still counted as looking binary.
        EXPECT_EQ(copied    ? "1 converted, 0 failed, 2 skipped\n"
                  : c.named ? "2 converted, 0 failed, 2 look binary\n"
                            : "3 converted, 0 failed, 2 look binary\n",
                  CountLine());
        EXPECT_EQ(input, TreeOf(src));
    }
}

// A file both named and met while walking (a walk of "src/." lists it under the same name) is
// one entry, copied byte for byte whichever came first.
TEST_F(BinaryInTreeTest, AFileBothNamedAndWalkedIsCopiedByteForByte) {
    MakeBinaryTree();
    const std::string src = folder_ / "src";
    const auto input = TreeOf(src);
    int run = 0;
    for (const bool named_first : {true, false}) {
        // Walking "src/." puts the contents straight into the output folder, so early.bin gets the
        // same name from the walk as from the argument. The argument alone would have it
        // converted; met by the walk as well, it must be copied, in either order and with either
        // number of jobs.
        for (const int jobs : {1, 8}) {
            SCOPED_TRACE(std::string(named_first ? "named first" : "walked first") + ", jobs " +
                         std::to_string(jobs));
            const std::string out = folder_ / ("out" + std::to_string(run++));
            fs::create_directory(out);
            Command command =
                Recursive(CommandKind::kDos2Unix,
                          named_first ? std::vector<std::string>{src + "/early.bin", src + "/."}
                                      : std::vector<std::string>{src + "/.", src + "/early.bin"});
            command.output_folder = out;
            command.jobs = jobs;
            EXPECT_EQ(0, Run(command)) << err_stream_.str();
            const auto tree = TreeOf(out);
            ASSERT_TRUE(tree.contains("early.bin"));
            EXPECT_EQ(input.at("early.bin"), tree.at("early.bin"));
            EXPECT_EQ(input.at("bin/late.bin"), tree.at("bin/late.bin"));
            // early.bin counts once although it was given twice. The two skipped are early.bin and
            // late.bin, and t.txt is the one converted.
            EXPECT_EQ("1 converted, 0 failed, 2 skipped\n", CountLine());
        }
    }
}

TEST_F(BinaryInTreeTest, ACopyStartedOverThatCannotBeCreatedLeavesNothingBehind) {
    MakeBinaryTree();
    const std::string out = folder_ / "out";
    fs::create_directory(out);
    // The first output made in out/src/bin is the one thrown away; the second is the copy's.
    calls_.AddFault({testing::Call::kOpenat, 2, ENOSPC, "/out/src/bin/."});
    Command command = Recursive(CommandKind::kDos2Unix, {folder_ / "src"});
    command.output_folder = out;
    // The fault strikes the second matching open, so the order of the opens has to be fixed; one
    // job works on one file at a time.
    command.jobs = 1;
    EXPECT_EQ(1, Run(command));
    EXPECT_THAT(err_stream_.str(), HasSubstr("tarvel: src/bin/late.bin: "));
    EXPECT_THAT(err_stream_.str(), HasSubstr("No space left on device"));
    // Both the converted part that was given up and the copy that failed must be gone. The folder
    // made for them may stay.
    EXPECT_TRUE(fs::is_empty(out + "/src/bin"));
    EXPECT_EQ(ReadFile(folder_ / "src/early.bin"), ReadFile(out + "/src/early.bin"));
    // One file of each kind: t.txt is converted, late.bin failed, and early.bin is copied and
    // counted as skipped. A failure in one file doesn't stop the others.
    EXPECT_THAT(CountLine(), HasSubstr("1 converted, 1 failed, 1 skipped"));
}

TEST_F(TreeWalkTest, AFileOrLinkWhereAFolderMustGoFailsThatSubtreeOnly) {
    MakeTree();
    // The target of the link in the second case. If the run wrote through the link, the copies
    // would turn up here, so it must still be empty at the end.
    const std::string elsewhere = folder_ / "elsewhere";
    fs::create_directory(elsewhere);
    struct Case {
        std::string name;
        std::function<void(const std::string&)> block;
        std::string reason;
    };
    const Case cases[] = {
        {"a file", [](const std::string& at) { WriteFile(at, "mine\n"); },
         "a file stands where a folder must go"},
        {"a link to a folder",
         [&](const std::string& at) { ASSERT_EQ(0, symlink(elsewhere.c_str(), at.c_str())); },
         "a symbolic link stands where a folder must go"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The index comes from the distance between addresses, which works only because c is a
        // reference into the array. A copy of the element would give a meaningless number.
        const std::string out = folder_ / ("out-" + std::to_string(&c - cases));
        // Only out/src is made beforehand, so that the file or link can be put exactly where the
        // folder "sub" has to go.
        fs::create_directories(out + "/src");
        c.block(out + "/src/sub");
        Command command = Recursive(CommandKind::kUnix2Dos, {folder_ / "src"});
        command.output_folder = out;
        command.jobs = 1;
        EXPECT_EQ(1, Run(command));
        // bin.dat is copied unchanged, and counted as skipped.
        EXPECT_THAT(CountLine(), HasSubstr("3 converted, 2 failed"));
        EXPECT_THAT(err_stream_.str(), HasSubstr("tarvel: src/sub/a.txt: cannot make folder '" +
                                                 out + "/src/sub/': " + c.reason));
        EXPECT_THAT(err_stream_.str(), HasSubstr("tarvel: src/sub/deep/b.txt: cannot make folder"));
        EXPECT_EQ("1\r\n2\r\n", ReadFile(out + "/src/a.txt"));
        EXPECT_TRUE(fs::is_empty(elsewhere));
        // symlink_status doesn't follow links, so this holds only in the case with the file. That
        // file must keep its own bytes and not be replaced by a folder.
        if (fs::is_regular_file(fs::symlink_status(out + "/src/sub"))) {
            EXPECT_EQ("mine\n", ReadFile(out + "/src/sub"));
        }
    }
}

TEST_F(TreeWalkTest, FolderArgumentsNameTheirCopiesAsCpDoes) {
    fs::create_directories(folder_.path() / "src" / "sub");
    WriteFile(folder_ / "src/sub/f.txt", "f\n");
    WriteFile(folder_ / "top.txt", "t\n");
    struct Case {
        std::vector<std::string> args; // under the test's folder
        std::map<std::string, std::string> copies;
    };
    // The last part of the argument names the top of the copies, and a slash at the end changes
    // nothing. "src/." has no name of its own, so its contents go straight into the output folder.
    // The last row mixes a folder with a plain file, which keeps its name.
    const Case cases[] = {
        {{"src"}, {{"src", "folder"}, {"src/sub", "folder"}, {"src/sub/f.txt", "f\r\n"}}},
        {{"src/"}, {{"src", "folder"}, {"src/sub", "folder"}, {"src/sub/f.txt", "f\r\n"}}},
        {{"src/sub"}, {{"sub", "folder"}, {"sub/f.txt", "f\r\n"}}},
        {{"src/."}, {{"sub", "folder"}, {"sub/f.txt", "f\r\n"}}},
        {{"src/sub", "top.txt"}, {{"sub", "folder"}, {"sub/f.txt", "f\r\n"}, {"top.txt", "t\r\n"}}},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const std::string out = folder_ / ("out" + std::to_string(round++));
        fs::create_directory(out);
        std::vector<std::string> files;
        for (const std::string& arg : c.args) {
            files.push_back(folder_ / arg);
        }
        Command command = Recursive(CommandKind::kUnix2Dos, files);
        command.output_folder = out;
        EXPECT_EQ(0, Run(command)) << err_stream_.str();
        EXPECT_EQ(c.copies, TreeOf(out));
    }
}

// Both trees are called src, so both want to write out/src/f. The different contents show which
// one won: the earlier argument, with eight jobs as with one.
TEST_F(TreeWalkTest, TwoTreesThatMeetInTheOutputNeverOverwriteEachOther) {
    fs::create_directories(folder_.path() / "a" / "src");
    fs::create_directories(folder_.path() / "b" / "src");
    WriteFile(folder_ / "a/src/f", "1\n");
    WriteFile(folder_ / "b/src/f", "2\n");
    for (const int jobs : {1, 8}) {
        SCOPED_TRACE(jobs);
        const std::string out = folder_ / ("out" + std::to_string(jobs));
        fs::create_directory(out);
        Command command = Recursive(CommandKind::kUnix2Dos, {folder_ / "a/src", folder_ / "b/src"});
        command.output_folder = out;
        command.jobs = jobs;
        EXPECT_EQ(1, Run(command));
        EXPECT_EQ("1\r\n", ReadFile(out + "/src/f"));
        // The whole of standard error is compared, so there must be one message and no more. The
        // copy that lost is a failure, hence the status 1 above.
        EXPECT_EQ("tarvel: src/f: cannot write '" + out +
                      "/src/f': another entry of this run has been written there\n",
                  err_stream_.str());
    }
}

TEST_F(TreeWalkTest, WithoutRecursiveAFolderStaysAnError) {
    fs::create_directories(folder_.path() / "src");
    WriteFile(folder_ / "src/f.txt", "f\n");
    fs::create_directory(folder_.path() / "out");
    // Built by hand because Recursive would set the very flag this test leaves off.
    Command command;
    command.kind = CommandKind::kUnix2Dos;
    command.output_folder = folder_ / "out";
    command.files = {folder_ / "src"};
    EXPECT_EQ(1, Run(command));
    EXPECT_THAT(err_stream_.str(), HasSubstr("Is a directory"));
    EXPECT_TRUE(fs::is_empty(folder_.path() / "out"));
}

TEST_F(TreeWalkTest, AnEmptyTreeConvertsNothingAndSaysSo) {
    fs::create_directories(folder_.path() / "src" / ".git");
    fs::create_directory(folder_.path() / "out");
    Command command = Recursive(CommandKind::kDos2Unix, {folder_ / "src"});
    command.output_folder = folder_ / "out";
    EXPECT_EQ(0, Run(command));
    // The .git folder is the one entry skipped. With no file to convert, not even "src" is made in
    // the output folder, and the run still counts as a success.
    EXPECT_EQ("0 converted, 0 failed, 1 skipped\n", CountLine());
    EXPECT_TRUE(TreeOf(folder_.path() / "out").empty());
}

TEST_F(TreeWalkTest, AFolderThatCannotBeReadFailsAndTheRestIsConverted) {
    MakeTree();
    // The fault makes reading sub/deep fail with EACCES. Permission bits would not do for this
    // when the tests run as root, who may read the folder anyway.
    calls_.AddFault({testing::Call::kReadFolderEntries, 1, EACCES, "/sub/deep"});
    const std::string out = folder_ / "out";
    fs::create_directory(out);
    Command command = Recursive(CommandKind::kUnix2Dos, {folder_ / "src"});
    command.output_folder = out;
    EXPECT_EQ(1, Run(command));
    EXPECT_THAT(err_stream_.str(), HasSubstr("tarvel: src/sub/deep/: cannot read folder"));
    EXPECT_THAT(err_stream_.str(), HasSubstr("Permission denied"));
    // The unreadable folder counts as one failure, whatever it holds. Of the five text files only
    // sub/deep/b.txt is lost, which leaves 4.
    EXPECT_THAT(CountLine(), HasSubstr("4 converted, 1 failed"));
    EXPECT_EQ("x\r\ny\r\n", ReadFile(out + "/src/sub/a.txt"));
}

// Folders read side by side hold more descriptors at once than a walk down one path: under a
// low limit they failed with "Too many open files" where one thread reads every folder.
TEST_F(TreeWalkTest, UnderALowDescriptorLimitEveryFolderOfADeepTreeIsRead) {
    const std::string src = folder_ / "src";
    int files = 0;
    // Four branches go seven folders deep, such as a/1/2/3/4/5/6, and each level has a "side"
    // folder with one file. That makes 4 times 7 = 28 files, with something to read on the side at
    // every level.
    for (const std::string branch : {"a", "b", "c", "d"}) {
        std::string folder = src;
        for (int depth = 0; depth < 7; ++depth) {
            folder += "/" + (depth == 0 ? branch : std::to_string(depth));
            fs::create_directories(folder + "/side");
            WriteFile(folder + "/side/f.txt", "1\n");
            files += 1;
        }
    }
    // The descriptors open now, and a few more: enough for one path of the tree.
    const auto open_now = std::distance(fs::directory_iterator("/proc/self/fd"), {});
    rlimit before{};
    ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &before));
    rlimit low = before;
    // Only the soft limit is lowered. The hard one stays, so the process may raise the soft limit
    // again afterwards. If 5 descriptors were counted, the limit is 19 and new ones can get
    // numbers up to 18.
    low.rlim_cur = static_cast<rlim_t>(open_now) + 14;
    ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &low));
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunInfo(Recursive(CommandKind::kInfo, {src}), calls_, out, err);
    // The limit belongs to the whole process, so it is put back before any result is checked. A
    // test running later would otherwise inherit it.
    ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &before));
    EXPECT_EQ(0, status) << err.str();
    EXPECT_EQ("", err.str());
    // The listing has one line for each file and one line more, so the 28 files must give 29
    // newlines.
    EXPECT_EQ(files, std::ranges::count(out.str(), '\n') - 1) << out.str();
}

TEST_F(TreeWalkTest, InfoCountsTheFilesOfATreeInTheOrderOfTheWalk) {
    MakeTree();
    // The slash at the end matters for the search below: each path in the listing begins with this
    // text, and what follows it is the name inside the tree.
    Command command = Recursive(CommandKind::kInfo, {folder_ / "src/"});
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(0, RunInfo(command, calls_, out, err));
    const std::string src = folder_ / "src/";
    std::vector<std::string> names;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
        if (const std::size_t at = line.find(src); at != std::string::npos) {
            // Lines without the path are passed over. For a quoted name the opening quote stands
            // before the path and is cut off here, so the expected names start in the middle of
            // their quotes. Quoting also keeps the name with a newline on one line, which getline
            // needs.
            names.push_back(line.substr(at + src.size()));
        }
    }
    // In byte order of the names, each quoted as on standard error.
    EXPECT_EQ((std::vector<std::string>{"a.txt", "bin.dat", "new'$'\\n''line.txt'", "sub/a.txt",
                                        "sub/deep/b.txt", "'$'\\377\\376''.txt'"}),
              names);
    EXPECT_EQ("", err.str());
    command.verbose = true;
    // err was empty until now, so all it holds afterwards comes from this verbose run. out is
    // added to and not looked at again.
    EXPECT_EQ(0, RunInfo(command, calls_, out, err));
    EXPECT_THAT(err.str(), HasSubstr("/src/.git/: a version-control folder; skipped\n"));
}

TEST_F(TreeWalkTest, IncludeAndExcludeChooseTheFilesAndExcludeWins) {
    MakeTree();
    struct Case {
        std::vector<std::string> include;
        std::vector<std::string> exclude;
        std::vector<std::string> copies; // the files under out/src
        int skipped; // besides the six of the tree; bin.dat, copied unchanged, among them
    };
    // A leading slash ties a pattern to the top: "/a.txt" leaves out sub/a.txt, while "a.txt"
    // matches both. Passed-over files count one by one, but an excluded folder counts once: with
    // "sub" excluded its .svn is not met, so 5 of the usual six, sub itself and bin.dat make 7,
    // which is 6 + 1.
    const Case cases[] = {
        {{"*.txt"},
         {},
         {"a.txt", "new\nline.txt", "sub/a.txt", "sub/deep/b.txt", "\xff\xfe.txt"},
         1},
        // sub is passed over whole, its .svn with it.
        {{"*.txt"}, {"sub"}, {"a.txt", "new\nline.txt", "\xff\xfe.txt"}, 1},
        {{"/a.txt"}, {}, {"a.txt"}, 5},
        {{"sub/**"}, {"/sub/deep/"}, {"sub/a.txt"}, 5},
        {{}, {"*.txt", "bin.*"}, {}, 6},
        {{"**/b.txt", "bin.dat"}, {}, {"bin.dat", "sub/deep/b.txt"}, 5},
        // Exclude wins over include.
        {{"a.txt"}, {"a.txt"}, {}, 6},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.include) + " " +
                     ::testing::PrintToString(c.exclude));
        const std::string out = folder_ / ("out" + std::to_string(round++));
        fs::create_directory(out);
        Command command = Recursive(CommandKind::kUnix2Dos, {folder_ / "src"});
        command.output_folder = out;
        command.include = c.include;
        command.exclude = c.exclude;
        EXPECT_EQ(0, Run(command)) << err_stream_.str();
        std::vector<std::string> copies;
        // When no file is chosen, out/src is not made, and TreeOf would throw on a folder that
        // doesn't exist.
        if (fs::exists(out + "/src")) {
            // The map yields the paths in byte order, so the expected lists have to be written in
            // that order, with the name starting with 0xFF last.
            for (const auto& [path, what] : TreeOf(out + "/src")) {
                if (what != "folder") {
                    copies.push_back(path);
                }
            }
        }
        EXPECT_EQ(c.copies, copies);
        // bin.dat may be among the copies but is not converted, so it is left out of the first
        // number and is already part of the skipped ones.
        EXPECT_THAT(
            CountLine(),
            HasSubstr(std::to_string(std::ranges::count_if(
                          c.copies, [](const std::string& copy) { return copy != "bin.dat"; })) +
                      " converted, 0 failed, " + std::to_string(kSkippedInTree + c.skipped) +
                      " skipped"));
    }
    // Without -r they walk nothing: a usage error.
    EXPECT_EQ(CommandKind::kUsageError,
              ParseCommandLine({"unix2dos", "--exclude", "*.o", "-o", "out", "src"}).kind);
    // The option may be repeated, with its value as the next argument or after "=". The values add
    // up in the order given.
    EXPECT_EQ(
        (std::vector<std::string>{"a", "b"}),
        ParseCommandLine({"unix2dos", "-r", "--include", "a", "--include=b", "-i", "src"}).include);
}

// Runs a command of the test's own (git init and the like), its output dropped.
int Shell(const std::string& command) {
    // Returns the raw status of std::system: 0 means success, and anything else, such as a command
    // that isn't found, a failure. The redirection is put at the end, so it covers a single
    // command only. Callers quote their paths for the shell themselves.
    return std::system((command + " >/dev/null 2>&1").c_str());
}

TEST_F(TreeWalkTest, WhatGitIgnoresInAWorkTreeIsSkippedUnlessNoIgnore) {
    // The rest needs a real repository, so without git the test is skipped and not failed.
    if (Shell("git --version") != 0) {
        GTEST_SKIP() << "git is not installed";
    }
    const std::string repo = folder_ / "repo";
    ASSERT_EQ(0, Shell("git init -q '" + repo + "'"));
    fs::create_directories(repo + "/build/deep");
    fs::create_directories(repo + "/src");
    WriteFile(repo + "/.gitignore", "build/\n*.log\n");
    WriteFile(repo + "/src/a.txt", "a\n");
    WriteFile(repo + "/src/run.log", "l\n");
    WriteFile(repo + "/kept.log", "k\n");
    WriteFile(repo + "/build/b.txt", "b\n");
    WriteFile(repo + "/build/deep/c.txt", "c\n");
    // A tracked file is taken though it matches a pattern.
    ASSERT_EQ(0, Shell("git -C '" + repo + "' add -f kept.log"));
    struct Case {
        std::string name;
        std::string walked; // under the test's folder
        bool no_ignore;
        std::map<std::string, std::string> copies;
        std::string count;
    };
    // For the whole work tree the 4 skipped are .git, src/run.log and the two files under build,
    // which are counted singly. Starting inside the repository still applies the .gitignore above,
    // so walking build itself converts nothing. With no_ignore both of its files are taken.
    const Case cases[] = {
        {"the work tree",
         "repo",
         false,
         {{"repo", "folder"},
          {"repo/.gitignore", "build/\r\n*.log\r\n"},
          {"repo/kept.log", "k\r\n"},
          {"repo/src", "folder"},
          {"repo/src/a.txt", "a\r\n"}},
         "3 converted, 0 failed, 4 skipped\n"},
        {"a folder inside it",
         "repo/src",
         false,
         {{"src", "folder"}, {"src/a.txt", "a\r\n"}},
         "1 converted, 0 failed, 1 skipped\n"},
        {"an ignored folder inside it",
         "repo/build",
         false,
         {},
         "0 converted, 0 failed, 2 skipped\n"},
        {"--no-ignore",
         "repo/build",
         true,
         {{"build", "folder"},
          {"build/b.txt", "b\r\n"},
          {"build/deep", "folder"},
          {"build/deep/c.txt", "c\r\n"}},
         "2 converted, 0 failed\n"},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = folder_ / ("out" + std::to_string(round++));
        fs::create_directory(out);
        Command command = Recursive(CommandKind::kUnix2Dos, {folder_ / c.walked});
        command.output_folder = out;
        command.no_ignore = c.no_ignore;
        command.verbose = true;
        EXPECT_EQ(0, Run(command)) << err_stream_.str();
        EXPECT_EQ(c.copies, TreeOf(out));
        EXPECT_EQ(c.count, CountLine());
        // Ignored files are named one by one, even when it is their folder that the pattern
        // matches.
        if (!c.no_ignore && c.walked == "repo") {
            EXPECT_THAT(err_stream_.str(), HasSubstr("tarvel: repo/build/b.txt: ignored by git"));
            EXPECT_THAT(err_stream_.str(), HasSubstr("tarvel: repo/src/run.log: ignored by git"));
        }
    }
    // In place the ignored files are left as they were.
    Command command = Recursive(CommandKind::kUnix2Dos, {repo});
    // Comes after the runs into output folders because it rewrites the sources, .gitignore among
    // them, and those runs expect copies made from the LF originals.
    command.in_place = true;
    EXPECT_EQ(0, Run(command)) << err_stream_.str();
    EXPECT_EQ("3 converted, 0 failed, 4 skipped\n", CountLine());
    EXPECT_EQ("b\n", ReadFile(repo + "/build/b.txt"));
    EXPECT_EQ("l\n", ReadFile(repo + "/src/run.log"));
    EXPECT_EQ("a\r\n", ReadFile(repo + "/src/a.txt"));

    // info counts what a conversion takes.
    std::ostringstream out;
    std::ostringstream err;
    // By now .gitignore has CR LF ends itself, and the same files must still be left out.
    EXPECT_EQ(0, RunInfo(Recursive(CommandKind::kInfo, {repo}), calls_, out, err));
    EXPECT_THAT(out.str(), HasSubstr("/repo/src/a.txt"));
    EXPECT_THAT(out.str(), HasSubstr("/repo/kept.log"));
    EXPECT_EQ(std::string::npos, out.str().find("build"));
    EXPECT_EQ(std::string::npos, out.str().find("run.log"));
}

TEST_F(TreeWalkTest, WithoutGitEveryFileIsTakenAndTheRunSaysSoOnce) {
    fs::create_directories(folder_.path() / "one");
    fs::create_directories(folder_.path() / "two");
    WriteFile(folder_ / "one/a.txt", "a\n");
    WriteFile(folder_ / "two/b.txt", "b\n");
    fs::create_directory(folder_.path() / "out");
    // The value is copied into a string at once, because the pointer from getenv may no longer be
    // valid after setenv.
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    // PATH now names a folder that doesn't exist, so git can't be found. The change affects the
    // whole process and has to be undone before the test ends.
    ASSERT_EQ(0, setenv("PATH", (folder_ / "no-such-folder").c_str(), 1));
    Command command = Recursive(CommandKind::kUnix2Dos, {folder_ / "one", folder_ / "two"});
    command.output_folder = folder_ / "out";
    // The status is kept so that PATH can be put back first and judged afterwards.
    const int status = Run(command);
    ASSERT_EQ(0, setenv("PATH", path.c_str(), 1));
    EXPECT_EQ(0, status);
    // Two trees are walked, and the whole of standard error is compared, so a notice for each tree
    // would fail here. A missing git is no failure: the status is 0 and both files are converted.
    EXPECT_EQ("tarvel: git could not be run: ignore files are not read, and every file of the "
              "trees is taken\n",
              err_stream_.str());
    EXPECT_EQ("a\r\n", ReadFile(folder_ / "out/one/a.txt"));
    EXPECT_EQ("b\r\n", ReadFile(folder_ / "out/two/b.txt"));
    // --no-ignore does not ask.
    ASSERT_EQ(0, setenv("PATH", (folder_ / "no-such-folder").c_str(), 1));
    command.no_ignore = true;
    // PATH is broken again here, so an empty standard error shows that the notice depends on
    // ignore files being wanted. Run clears the notice of the first run before this one starts.
    EXPECT_EQ(0, Run(command));
    ASSERT_EQ(0, setenv("PATH", path.c_str(), 1));
    EXPECT_EQ("", err_stream_.str());
}

} // namespace
} // namespace tarvel::app
