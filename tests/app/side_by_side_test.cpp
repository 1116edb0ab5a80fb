// Files converted side by side come to exactly what converting them one after the other gives.

#include "app/batch_mode.h"
#include "app/command_line.h"
#include "files/process_umask.h"
#include "files/system_calls.h"
#include "support/faulty_system_calls.h"
#include "support/temp_folder.h"
#include "ui/descriptor_room.h"
#include "ui/forwarding_system_calls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::app {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;

// What a folder holds: each name with its bytes, or "-> target" for a symbolic link.
std::map<std::string, std::string> Contents(const std::string& folder) {
    std::map<std::string, std::string> contents;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        contents[name] = entry.is_symlink() ? "-> " + fs::read_symlink(entry.path()).string()
                                            : ReadFile(entry.path().string());
    }
    return contents;
}

struct Outcome {
    int status = 0;
    std::string out;
    std::string err;
    std::map<std::string, std::string> output_folder;
    std::map<std::string, std::string> inputs;
};

bool operator==(const Outcome& a, const Outcome& b) {
    return a.status == b.status && a.out == b.out && a.err == b.err &&
           a.output_folder == b.output_folder && a.inputs == b.inputs;
}

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    os << "status " << o.status << "\nstdout:\n" << o.out << "stderr:\n" << o.err << "outputs:\n";
    for (const auto& [name, bytes] : o.output_folder) {
        os << "  " << name << ": " << ::testing::PrintToString(bytes.substr(0, 40)) << " ("
           << bytes.size() << " bytes)\n";
    }
    return os;
}

// A list with everything that depends on the order of the entries: two files of one name, two
// names equal but for letter case, inputs in the output folder, an output that is another
// entry's input, a link at an output's name that leads to another entry's output, an input that
// is a link to another entry's output, a missing file, a binary one, a large one, an output that
// exists already, and many small files around them to keep the workers busy.
std::vector<std::string> MakeTrickyList(const testing::TempFolder& root) {
    for (const char* folder : {"src1", "src2", "out"}) {
        fs::create_directory(root / folder);
    }
    // 0.txt sorts first, so that the two a.txt are not the first entries.
    WriteFile(root / "src1/0.txt", "0\n");
    WriteFile(root / "src1/a.txt", "a1\n");
    WriteFile(root / "src2/a.txt", "a2\n");
    WriteFile(root / "src1/B.txt", "B\n");
    WriteFile(root / "src2/b.txt", "b\r\nb\n");
    WriteFile(root / "out/inside.txt", "in\n");
    WriteFile(root / "src1/inside.txt", "in too\n");
    WriteFile(root / "src1/bin.dat", std::string("x\0y\n", 4));
    std::string big;
    while (big.size() < (std::size_t{3} << 20)) {
        big += "a line of a large file\n";
    }
    WriteFile(root / "src1/big.txt", big);
    fs::create_symlink("a.txt", root / "out/link.txt");
    WriteFile(root / "src1/link.txt", "l\n");
    fs::create_symlink("../out/a.txt", root / "src1/z-reads-an-output.txt");
    WriteFile(root / "src1/d.txt", "d\n");
    fs::create_hard_link(root / "src1/d.txt", root / "out/c.txt");
    WriteFile(root / "src1/c.txt", "c\n");
    WriteFile(root / "src1/e.txt", "e\n");
    WriteFile(root / "out/e.txt", "an older copy\n");

    std::vector<std::string> files = {root / "src1/a.txt",
                                      root / "src2/a.txt",
                                      root / "src1/B.txt",
                                      root / "src2/b.txt",
                                      root / "out/inside.txt",
                                      root / "src1/inside.txt",
                                      root / "src1/missing.txt",
                                      root / "src1/bin.dat",
                                      root / "src1/big.txt",
                                      root / "src1/link.txt",
                                      root / "src1/z-reads-an-output.txt",
                                      root / "src1/c.txt",
                                      root / "src1/d.txt",
                                      root / "src1/e.txt"};
    files.push_back(root / "src1/0.txt");
    for (int i = 0; i < 300; ++i) {
        const std::string name = "src1/f" + std::to_string(i) + ".txt";
        WriteFile(root / name, "small file " + std::to_string(i) + "\n" +
                                   std::string(static_cast<std::size_t>(i), 'x'));
        files.push_back(root / name);
    }
    return files;
}

// processors: what the run counts its jobs by (0: this process's; see Command::processors).
Outcome
RunWithJobs(CommandKind kind, int jobs, files::SystemCalls& calls,
            std::vector<std::string> (*make_list)(const testing::TempFolder&) = MakeTrickyList,
            int processors = 0) {
    const testing::TempFolder root;
    Command command;
    command.kind = kind;
    command.output_folder = root / "out";
    command.files = make_list(root);
    command.jobs = jobs;
    command.processors = processors;
    std::ostringstream out;
    std::ostringstream err;
    Outcome outcome;
    outcome.status = RunBatch(command, calls, {out, err, false}, files::kCommonUmask);
    // The times of day and the folder's own name differ from run to run.
    outcome.out = std::regex_replace(out.str(), std::regex("[0-9]{2}:[0-9]{2}:[0-9]{2}"), "T");
    outcome.err = err.str();
    for (std::size_t at = 0;
         (at = outcome.err.find(root.path().string(), at)) != std::string::npos;) {
        outcome.err.replace(at, root.path().string().size(), "ROOT");
    }
    outcome.output_folder = Contents(root / "out");
    for (const char* folder : {"src1", "src2"}) {
        for (auto& [name, bytes] : Contents(root / folder)) {
            outcome.inputs[std::string(folder) + "/" + name] = std::move(bytes);
        }
    }
    return outcome;
}

Outcome RunWithJobs(CommandKind kind, int jobs) {
    files::PosixSystemCalls calls;
    return RunWithJobs(kind, jobs, calls);
}

TEST(SideBySideTest, ATrickyListComesToWhatOneFileAfterTheOtherGives) {
    for (const CommandKind kind : {CommandKind::kUnix2Dos, CommandKind::kDos2Unix}) {
        SCOPED_TRACE(kind == CommandKind::kUnix2Dos ? "unix2dos" : "dos2unix");
        const Outcome one_by_one = RunWithJobs(kind, 1);
        // The list's traps all show in the run one after the other.
        EXPECT_EQ(1, one_by_one.status);
        for (const char* line :
             {"tarvel: a.txt: cannot write 'ROOT/out/a.txt': another entry of this run has been "
              "written there",
              "tarvel: ROOT/out/inside.txt: cannot write: it is the input file itself",
              "tarvel: inside.txt: cannot write 'ROOT/out/inside.txt': it is the input file of "
              "another entry",
              "tarvel: c.txt: cannot write 'ROOT/out/c.txt': it is the input file of another entry",
              "tarvel: link.txt: cannot write 'ROOT/out/link.txt': another entry of this run has "
              "been written there",
              "missing.txt: cannot open: No such file", "tarvel: bin.dat: looks binary"}) {
            EXPECT_NE(std::string::npos, one_by_one.err.find(line)) << line << "\n" << one_by_one;
        }
        EXPECT_EQ(kind == CommandKind::kUnix2Dos ? "a1\r\n" : "a1\n",
                  one_by_one.output_folder.at("z-reads-an-output.txt"));
        EXPECT_EQ(2U, one_by_one.output_folder.count("B.txt") +
                          one_by_one.output_folder.count("b.txt"));
        for (const int jobs : {2, 8, 32}) {
            for (int round = 0; round < 3; ++round) {
                SCOPED_TRACE("-j " + std::to_string(jobs) + ", round " + std::to_string(round));
                EXPECT_EQ(one_by_one, RunWithJobs(kind, jobs));
            }
        }
    }
}

// An entry whose input is an earlier entry's output, through a link.
std::vector<std::string> MakeInputThatIsAnOutput(const testing::TempFolder& root) {
    for (const char* folder : {"src1", "src2", "out"}) {
        fs::create_directory(root / folder);
    }
    WriteFile(root / "src1/a.txt", "a1\n");
    fs::create_symlink("../out/a.txt", root / "src1/z-reads-an-output.txt");
    return {root / "src1/a.txt", root / "src1/z-reads-an-output.txt"};
}

// Holds the output a.txt from taking its name until the open of the entry that reads it has
// been tried: that open fails, as the output is not there yet.
class HoldOutputUntilItsReaderOpens final : public ui::ForwardingSystemCalls {
public:
    explicit HoldOutputUntilItsReaderOpens(files::SystemCalls& next)
        : ui::ForwardingSystemCalls(next) {}

    int Open(const char* path, int flags, mode_t mode) override {
        const int fd = ui::ForwardingSystemCalls::Open(path, flags, mode);
        if (std::string_view(path).ends_with("z-reads-an-output.txt")) {
            std::lock_guard lock(mutex_);
            if (!reader_opened_) {
                reader_failed_ = fd < 0;
            }
            reader_opened_ = true;
            opened_.notify_all();
        }
        return fd;
    }
    int Linkat(int old_dir_fd, const char* old_path, int new_dir_fd, const char* new_path,
               int flags) override {
        HoldIfOutput(new_path);
        return ui::ForwardingSystemCalls::Linkat(old_dir_fd, old_path, new_dir_fd, new_path, flags);
    }
    int Renameat(int old_dir_fd, const char* old_path, int new_dir_fd,
                 const char* new_path) override {
        HoldIfOutput(new_path);
        return ui::ForwardingSystemCalls::Renameat(old_dir_fd, old_path, new_dir_fd, new_path);
    }

    // Whether the reader's first open came before the output, and failed.
    [[nodiscard]] bool reader_failed_first() {
        std::lock_guard lock(mutex_);
        return reader_failed_;
    }

private:
    void HoldIfOutput(std::string_view new_path) {
        if (new_path == "a.txt" || new_path.ends_with("/a.txt")) {
            std::unique_lock lock(mutex_);
            opened_.wait(lock, [&] { return reader_opened_; });
        }
    }

    std::mutex mutex_;
    std::condition_variable opened_;
    bool reader_opened_ = false;
    bool reader_failed_ = false;
};

// An input that an earlier entry writes cannot be opened while that entry is still at work: the
// entry is tried again once the entries before it are done, and reads the output, as one file
// after the other does.
TEST(SideBySideTest, AnInputThatAnEarlierEntryWritesIsReadOnceThatEntryIsDone) {
    for (const CommandKind kind : {CommandKind::kUnix2Dos, CommandKind::kDos2Unix}) {
        SCOPED_TRACE(kind == CommandKind::kUnix2Dos ? "unix2dos" : "dos2unix");
        files::PosixSystemCalls real;
        const Outcome one_by_one = RunWithJobs(kind, 1, real, MakeInputThatIsAnOutput);
        EXPECT_EQ(0, one_by_one.status) << one_by_one;
        HoldOutputUntilItsReaderOpens held(real);
        // Two jobs on one processor too: one job would hold the output for a reader that comes
        // after it.
        EXPECT_EQ(one_by_one, RunWithJobs(kind, 2, held, MakeInputThatIsAnOutput, 2));
        EXPECT_TRUE(held.reader_failed_first()) << "the reader's open was not tried early";
    }
}

// "Too many open files" met by one job, wherever it opens, costs time and nothing else: the file
// waits for a descriptor and is tried again. Only a shortage that lasts with no other job left
// to close a descriptor fails the file, with the reason, as it does one file after the other.
TEST(SideBySideTest, AFileThatMeetsTheDescriptorLimitWaitsAndIsTriedAgain) {
    using testing::Call;
    using testing::Fault;
    struct Case {
        const char* what;
        Fault fault;
        bool lasting; // the run one after the other meets the same fault
    };
    const Case cases[] = {
        // The first entry: no entry before it could be why, which would have it tried again.
        {"the open of an input", {Call::kOpen, 1, EMFILE, "src1/a.txt"}, false},
        {"the creation of an output", {Call::kOpenat, 40, EMFILE, "out/."}, false},
        {"the creation of an output, the system's table full",
         {Call::kOpenat, 9, ENFILE, "out/."},
         false},
        // The run's folder is the first open of it; the next is the second worker's own.
        {"the open of a worker's output folder", {Call::kOpen, 2, EMFILE, "out/"}, false},
        {"every open of one input", {Call::kOpen, 1, EMFILE, "src1/f17.txt", true}, true},
        {"every creation of an output", {Call::kOpenat, 1, EMFILE, "out/.", true}, true},
    };
    const CommandKind kind = CommandKind::kUnix2Dos;
    const Outcome clean = RunWithJobs(kind, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome expected = clean;
        if (c.lasting) {
            testing::FaultySystemCalls calls;
            calls.AddFault(c.fault);
            expected = RunWithJobs(kind, 1, calls);
            EXPECT_NE(std::string::npos, expected.err.find("Too many open files")) << expected;
        }
        for (const int jobs : {8, 32}) {
            SCOPED_TRACE("-j " + std::to_string(jobs));
            testing::FaultySystemCalls calls;
            calls.AddFault(c.fault);
            // As many workers as asked for, on one processor too: one job alone would fail the
            // file as -j 1 does.
            EXPECT_EQ(expected, RunWithJobs(kind, jobs, calls, MakeTrickyList, jobs));
        }
    }
}

// The open descriptors of the process, but for the one that reads them: the least of a few
// counts, as a sanitizer's runtime may hold a pipe for a moment on any thread.
std::int64_t OpenDescriptors() {
    std::int64_t least = INT64_MAX;
    for (int count = 0; count < 3; ++count) {
        const auto listing = fs::directory_iterator("/proc/self/fd");
        least =
            std::min<std::int64_t>(least, std::distance(fs::begin(listing), fs::end(listing)) - 1);
    }
    return least;
}

// Holds the first write of each output until `jobs` outputs are being written at once, and
// counts the open descriptors of the process then.
class CountWhileAllWrite final : public ui::ForwardingSystemCalls {
public:
    CountWhileAllWrite(files::SystemCalls& next, int jobs)
        : ui::ForwardingSystemCalls(next), jobs_(jobs) {}

    ssize_t Pwrite(int fd, const void* buffer, std::size_t count, off_t offset) override {
        {
            std::unique_lock lock(mutex_);
            if (!counted_ && seen_.insert(fd).second) {
                if (std::ssize(seen_) == jobs_) {
                    counted_ = OpenDescriptors();
                    all_write_.notify_all();
                } else {
                    // Bounded, so that a run with fewer jobs fails the test instead of hanging.
                    all_write_.wait_for(lock, std::chrono::seconds(60),
                                        [&] { return counted_.has_value(); });
                }
            }
        }
        return ui::ForwardingSystemCalls::Pwrite(fd, buffer, count, offset);
    }

    [[nodiscard]] std::optional<std::int64_t> counted() {
        std::lock_guard lock(mutex_);
        return counted_;
    }

private:
    const int jobs_;
    std::mutex mutex_;
    std::condition_variable all_write_;
    std::set<int> seen_;
    std::optional<std::int64_t> counted_;
};

// The jobs that fit the descriptor limit are counted with what each really holds: its input, its
// output, the output folder (a worker's own, but for the first, which uses the run's), and
// nothing more for its threads that read ahead and write behind (one file is large).
TEST(SideBySideTest, EachJobHoldsTheDescriptorsTheLimitIsCountedWith) {
    const testing::TempFolder root;
    fs::create_directory(root / "out");
    Command command;
    command.kind = CommandKind::kUnix2Dos;
    command.output_folder = root / "out";
    command.jobs = 4;
    // Four jobs on one processor too.
    command.processors = 4;
    const int jobs = JobsFor(command);
    ASSERT_GE(ui::FreeDescriptors(ui::DescriptorsOfJobs(jobs)), ui::DescriptorsOfJobs(jobs));
    for (int i = 0; i < jobs; ++i) {
        const std::string name = root / ("f" + std::to_string(i) + ".txt");
        WriteFile(name, i == 0 ? std::string(std::size_t{6} << 20, '\n') : "a line\n");
        command.files.push_back(name);
    }
    files::PosixSystemCalls real;
    CountWhileAllWrite calls(real, jobs);
    std::ostringstream out;
    std::ostringstream err;
    const std::int64_t before = OpenDescriptors();
    EXPECT_EQ(0, RunBatch(command, calls, {out, err, false}, files::kCommonUmask)) << err.str();
    ASSERT_TRUE(calls.counted().has_value()) << "the jobs never wrote all at once";
    // Besides the jobs, the run holds its output folder open.
    EXPECT_EQ(1 + ui::DescriptorsOfJobs(jobs), *calls.counted() - before);
    EXPECT_EQ(before, OpenDescriptors()) << "descriptors left open";
}

} // namespace
} // namespace tarvel::app
