// The programs themselves, run as child processes: what only a whole process shows (its exit
// status, its standard output failing, the limits and signals the system applies to it).

#include "files/one_processor.h"
#include "support/mixed_text.h"
#include "support/reference_model.h"
#include "support/temp_folder.h"
#include "support/thread_sanitizer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <poll.h>
#include <regex>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ; // NOLINT: POSIX names it so

namespace tarvel::app {
namespace {

using testing::Exists;
using ::testing::MatchesRegex;
using testing::ReadFile;
using testing::WriteFile;

// How a child process starts.
struct Launch {
    std::string program = TARVEL_PROGRAM;
    std::vector<std::string> args{};
    int stdin_fd = -1;                  // -1: the test's own
    int stdout_fd = -1;                 // -1: the file "stdout" of the test's folder
    int stderr_fd = -1;                 // -1: the file "stderr" of the test's folder
    std::string working_folder{};       // the child changes to it before the program starts,
    bool remove_working_folder = false; // and then removes it
    rlim_t file_size_limit = RLIM_INFINITY;
    rlim_t descriptor_limit = RLIM_INFINITY; // RLIM_INFINITY: the test's own
    std::vector<std::string> environment{};  // NAME=VALUE, set over the test's own
    bool broken_pipe_ignored = false;        // the program starts with SIGPIPE ignored
};

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

class ProgramTest : public ::testing::Test {
protected:
    // Standard error goes to the file "stderr" of the test's folder.
    pid_t Start(const Launch& launch) {
        std::vector<std::string> arguments = {launch.program};
        arguments.insert(arguments.end(), launch.args.begin(), launch.args.end());
        std::vector<std::string> environment;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string_view inherited(*variable);
            const std::string_view name = inherited.substr(0, inherited.find('=') + 1);
            // A variable the launch sets is not inherited too: the first of a name would win.
            if (std::ranges::none_of(launch.environment, [&](const std::string& set) {
                    return set.starts_with(name);
                })) {
                environment.emplace_back(*variable);
            }
        }
        environment.insert(environment.end(), launch.environment.begin(), launch.environment.end());
        std::vector<char*> argv = Pointers(arguments);
        std::vector<char*> envp = Pointers(environment);
        const int out_fd = launch.stdout_fd >= 0 ? launch.stdout_fd : CreateFile("stdout");
        const int err_fd = launch.stderr_fd >= 0 ? launch.stderr_fd : CreateFile("stderr");
        struct sigaction default_action {};
        default_action.sa_handler = SIG_DFL;
        sigemptyset(&default_action.sa_mask);

        const pid_t pid = fork();
        if (pid == 0) {
            // Only async-signal-safe calls between fork and exec. The signals the tests send
            // start with their default actions, whatever the test runner ignores.
            bool ready = dup2(out_fd, STDOUT_FILENO) >= 0 && dup2(err_fd, STDERR_FILENO) >= 0 &&
                         (launch.stdin_fd < 0 || dup2(launch.stdin_fd, STDIN_FILENO) >= 0);
            for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ, SIGPIPE}) {
                ready = ready && sigaction(signal, &default_action, nullptr) == 0;
            }
            ready = ready && (!launch.broken_pipe_ignored || signal(SIGPIPE, SIG_IGN) != SIG_ERR);
            ready = ready &&
                    (launch.working_folder.empty() || chdir(launch.working_folder.c_str()) == 0) &&
                    (!launch.remove_working_folder || rmdir(launch.working_folder.c_str()) == 0);
            const rlimit limit{launch.file_size_limit, launch.file_size_limit};
            const rlimit descriptors{launch.descriptor_limit, launch.descriptor_limit};
            ready = ready && (launch.descriptor_limit == RLIM_INFINITY ||
                              setrlimit(RLIMIT_NOFILE, &descriptors) == 0);
            if (ready && setrlimit(RLIMIT_FSIZE, &limit) == 0) {
                execve(argv[0], argv.data(), envp.data());
            }
            _exit(127);
        }
        if (launch.stderr_fd < 0) {
            close(err_fd);
        }
        if (launch.stdout_fd < 0) {
            close(out_fd);
        }
        EXPECT_GT(pid, 0) << "fork failed";
        return pid;
    }

    // The wait status of a child that has ended.
    static int Wait(pid_t pid) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return status;
    }

    // The exit status of a child that ended by itself; -1 when a signal ended it.
    static int ExitStatus(int wait_status) {
        EXPECT_TRUE(WIFEXITED(wait_status)) << "ended by signal " << WTERMSIG(wait_status);
        return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    }

    int Run(const Launch& launch) { return ExitStatus(Wait(Start(launch))); }

    [[nodiscard]] std::string Stdout() const { return ReadFile(folder_ / "stdout"); }
    [[nodiscard]] std::string Stderr() const { return ReadFile(folder_ / "stderr"); }

    testing::TempFolder folder_;
    std::string out_ = [this] {
        std::filesystem::create_directory(folder_ / "out");
        return folder_ / "out";
    }();

private:
    int CreateFile(const char* name) const {
        const int fd =
            open((folder_ / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0) << name;
        return fd;
    }
};

TEST_F(ProgramTest, AStandardOutputThatCannotBeWrittenIsExitStatusOne) {
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    const std::string a = folder_ / "a.txt";
    const std::string missing = folder_ / "missing.txt";
    WriteFile(a, "x\n");
    const std::string full_disk = "tarvel: cannot write standard output: No space left on device\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {{"--help"}, 1, full_disk},
        {{"--version"}, 1, full_disk},
        {{"info", a}, 1, full_disk},
        {{"unix2dos", "-o", out_, a}, 1, full_disk},
        {{"unix2dos", "-o", out_, a, missing},
         1,
         "tarvel: " + missing + ": cannot open: No such file or directory\n" + full_disk},
        // Quiet: there was nothing to write.
        {{"dos2unix", "-q", "-o", out_, a}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_EQ(c.status, Run({.args = c.args, .stdout_fd = full}));
        EXPECT_EQ(c.err, Stderr());
    }
    close(full);
}

// A reader of standard output that has gone ends the program as it ends cat: by SIGPIPE, once
// the outputs are whole, with the failure lines kept and no word about the pipe. A parent that
// started it with SIGPIPE ignored gets the failure reported instead, and status 1.
TEST_F(ProgramTest, AClosedPipeOnStandardOutputEndsByBrokenPipeOnceTheOutputsAreSafe) {
    const std::string a = folder_ / "a.txt";
    const std::string missing = folder_ / "missing.txt";
    WriteFile(a, std::string(1 << 20, '\n'));
    const std::string no_such_file =
        "tarvel: " + missing + ": cannot open: No such file or directory\n";
    const std::string broken_pipe = "tarvel: cannot write standard output: Broken pipe\n";
    const std::string filter_broken_pipe = "tarvel: cannot write 'standard output': Broken pipe\n";
    struct Case {
        std::vector<std::string> args;
        bool broken_pipe_ignored;
        std::string err;
    };
    const Case cases[] = {
        {{"unix2dos", "-o", out_, a, missing}, false, no_such_file},
        {{"info", a, missing}, false, no_such_file},
        {{"dos2unix", "-"}, false, ""},
        {{"unix2dos", "-o", out_, a, missing}, true, no_such_file + broken_pipe},
        {{"info", a, missing}, true, no_such_file + broken_pipe},
        {{"dos2unix", "-"}, true, filter_broken_pipe},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args) + (c.broken_pipe_ignored ? " ignored" : ""));
        std::filesystem::remove(out_ + "/a.txt");
        std::array<int, 2> pipe_fds{};
        ASSERT_EQ(0, pipe2(pipe_fds.data(), O_CLOEXEC));
        close(pipe_fds[0]);
        const int in = open(a.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(in, 0);
        const pid_t pid = Start({.args = c.args,
                                 .stdin_fd = in,
                                 .stdout_fd = pipe_fds[1],
                                 .broken_pipe_ignored = c.broken_pipe_ignored});
        close(pipe_fds[1]);
        close(in);
        const int status = Wait(pid);
        if (c.broken_pipe_ignored) {
            EXPECT_EQ(1, ExitStatus(status));
        } else {
            ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
            EXPECT_EQ(SIGPIPE, WTERMSIG(status));
        }
        EXPECT_EQ(c.err, Stderr());
        if (c.args[0] == "unix2dos") {
            EXPECT_EQ(std::size_t{2} << 20, std::filesystem::file_size(out_ + "/a.txt"));
        }
    }
}

// Past the file-size limit a write fails for that file alone, instead of SIGXFSZ ending the run.
TEST_F(ProgramTest, AFileSizeLimitFailsOnlyTheFileThatExceedsIt) {
    WriteFile(folder_ / "big.txt", std::string(256 * 1024, '\n'));
    WriteFile(folder_ / "small.txt", "s\n");
    EXPECT_EQ(
        1, Run({.args = {"unix2dos", "-q", "-o", out_, folder_ / "big.txt", folder_ / "small.txt"},
                .file_size_limit = 64 * 1024}));
    EXPECT_THAT(Stderr(),
                MatchesRegex("tarvel: big\\.txt: cannot [a-z]+ [^\n]*: File too large\n"));
    EXPECT_FALSE(Exists(out_ + "/big.txt"));
    EXPECT_EQ("s\r\n", ReadFile(out_ + "/small.txt"));
}

// The least descriptor limit under which a child has `room` descriptors free besides its
// standard streams: a descriptor it inherits (the test's own without close-on-exec) takes room
// only when its number is below the limit.
rlim_t LeastLimitWithRoom(int room) {
    int fd = STDERR_FILENO + 1;
    for (int free = 0; free < room; ++fd) {
        const int flags = fcntl(fd, F_GETFD);
        free += flags >= 0 && (flags & FD_CLOEXEC) == 0 ? 0 : 1;
    }
    return static_cast<rlim_t>(fd);
}

// Side by side, a low limit of open descriptors changes the time only: the same files converted,
// the same lines, the same status as one file after the other under that limit, also at the
// least limit that one after the other works with, and below it, where every file fails with
// the reason. In place (one file after the other always) converts every file at that least limit.
TEST_F(ProgramTest, UnderALowDescriptorLimitSideBySideGivesWhatOneAfterTheOtherGives) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizers' runtime opens pipes of its own (to test memory with) from "
                    "every thread, and aborts the program where it cannot";
#endif
    const std::string src = folder_ / "src";
    std::filesystem::create_directory(src);
    std::vector<std::string> files = {src + "/missing.txt", src + "/binary.dat"};
    WriteFile(files[1], std::string("a\0b\n", 4));
    for (int i = 0; i < 300; ++i) {
        files.push_back(src + "/f" + std::to_string(i) + ".txt");
        WriteFile(files.back(), "line " + std::to_string(i) + "\r\nand\n" +
                                    std::string(static_cast<std::size_t>(i) * 40, 'x') + "\n");
    }
    struct Outcome {
        int status = 0;
        std::string out;
        std::string err;
        std::map<std::string, std::string> copies;
        bool operator==(const Outcome&) const = default;
    };
    const auto run = [&](rlim_t limit, const std::vector<std::string>& jobs) {
        std::filesystem::remove_all(out_);
        std::filesystem::create_directory(out_);
        std::vector<std::string> args = {"unix2dos", "-o", out_};
        args.insert(args.end(), jobs.begin(), jobs.end());
        args.insert(args.end(), files.begin(), files.end());
        Outcome outcome{.status = Run({.args = args, .descriptor_limit = limit}),
                        .out = std::regex_replace(Stdout(), std::regex("[0-9:]{8}"), "T"),
                        .err = Stderr(),
                        .copies = {}};
        for (const auto& entry : std::filesystem::directory_iterator(out_)) {
            outcome.copies[entry.path().filename()] = ReadFile(entry.path());
        }
        return outcome;
    };
    const std::string missing_line =
        "tarvel: " + files[0] + ": cannot open: No such file or directory\n";
    // The output folder, an input and an output.
    const rlim_t least = LeastLimitWithRoom(3);
    struct Case {
        rlim_t limit;
        std::vector<std::string> jobs;
    };
    const Case cases[] = {
        {32, {"-j", "32"}},       {20, {}}, {20, {"-j", "32"}}, {least, {"-j", "8"}},
        {least - 1, {"-j", "8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("ulimit -n " + std::to_string(c.limit) + " " +
                     ::testing::PrintToString(c.jobs));
        const Outcome one_by_one = run(c.limit, {"-j", "1"});
        if (c.limit >= least) {
            EXPECT_EQ(1, one_by_one.status);
            EXPECT_EQ(files.size() - 1, one_by_one.copies.size());
            EXPECT_THAT(one_by_one.err, ::testing::StartsWith(missing_line));
        } else {
            EXPECT_TRUE(one_by_one.copies.empty());
            EXPECT_THAT(one_by_one.err, ::testing::HasSubstr("f0.txt: cannot create"));
            EXPECT_THAT(one_by_one.err, ::testing::HasSubstr("Too many open files"));
        }
        const Outcome side_by_side = run(c.limit, c.jobs);
        EXPECT_EQ(one_by_one.status, side_by_side.status);
        EXPECT_EQ(one_by_one.out, side_by_side.out);
        EXPECT_EQ(one_by_one.err, side_by_side.err);
        EXPECT_TRUE(one_by_one.copies == side_by_side.copies)
            << one_by_one.copies.size() << " copies one after the other, "
            << side_by_side.copies.size() << " side by side";
    }

    std::vector<std::string> in_place = {"unix2dos", "-i"};
    in_place.insert(in_place.end(), files.begin() + 2, files.end());
    EXPECT_EQ(0, Run({.args = in_place, .descriptor_limit = least}));
    EXPECT_EQ("", Stderr());
    EXPECT_EQ("line 7\r\nand\r\n" + std::string(280, 'x') + "\r\n", ReadFile(src + "/f7.txt"));
}

// A working folder that was removed has no path: a relative name is opened as given, never as
// if it stood in the root folder, and one line says why; absolute names are not touched by it.
TEST_F(ProgramTest, WithoutAWorkingFolderRelativeNamesAreOpenedAsGiven) {
    const std::string gone = folder_ / "gone";
    ASSERT_TRUE(std::filesystem::create_directory(gone));
    WriteFile(folder_ / "b.txt", "b\n");
    EXPECT_EQ(1, Run({.args = {"unix2dos", "-o", out_, "a.txt", "sub/../c.txt", folder_ / "b.txt"},
                      .working_folder = gone,
                      .remove_working_folder = true}));
    EXPECT_EQ("tarvel: cannot find the path of the working folder: No such file or directory; "
              "relative file names are opened as given\n"
              "tarvel: ./a.txt: cannot open: No such file or directory\n"
              "tarvel: sub/../c.txt: cannot open: No such file or directory\n",
              Stderr());
    EXPECT_EQ("b\r\n", ReadFile(out_ + "/b.txt"));
    EXPECT_THAT(Stdout(), ::testing::EndsWith("\n1 converted, 2 failed\n"));

    // Without a relative name the working folder does not matter.
    ASSERT_TRUE(std::filesystem::create_directory(gone));
    EXPECT_EQ(0, Run({.args = {"unix2dos", "-o", out_, folder_ / "b.txt"},
                      .working_folder = gone,
                      .remove_working_folder = true}));
    EXPECT_EQ("", Stderr());
}

// Whether the process has the file at path open.
bool HasOpen(pid_t pid, const std::string& path) {
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        if (std::filesystem::read_symlink(entry.path(), error) == path) {
            return true;
        }
    }
    return false;
}

// The temporaries the process holds in folder, with the bytes written to each so far: unnamed
// files (whose descriptor reads "FOLDER/#INODE (deleted)") and hidden names (".NAME.tarvel-...").
std::vector<std::int64_t> TemporarySizes(pid_t pid, const std::string& folder) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(folder, error);
    std::vector<std::int64_t> sizes;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
        const std::string name = target.filename();
        const bool unnamed = name.starts_with('#') && name.ends_with(" (deleted)");
        const bool hidden = name.starts_with('.') && name.find(".tarvel-") != std::string::npos;
        struct stat status {};
        if (!error && target.parent_path() == real && (unnamed || hidden) &&
            stat(entry.path().c_str(), &status) == 0) {
            sizes.push_back(status.st_size);
        }
    }
    return sizes;
}

// Stops the child (SIGSTOP) at a moment when midway(pid) holds, judged while it is stopped, and
// leaves it stopped there: a signal sent now lands at that point once SIGCONT lets it go on.
// Between looks the child runs; false when it ended first (it has been waited for then).
bool StopMidway(pid_t pid, const std::function<bool(pid_t)>& midway) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return false;
        }
        // Looked at while it runs first: a stop costs more than a look.
        if (!midway(pid)) {
            continue;
        }
        if (kill(pid, SIGSTOP) != 0) {
            continue;
        }
        while (waitpid(pid, &status, WUNTRACED) < 0 && errno == EINTR) {
        }
        if (!WIFSTOPPED(status)) {
            return false;
        }
        if (midway(pid)) {
            return true;
        }
        kill(pid, SIGCONT);
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    return false;
}

// 64 MiB of CR LF lines, and the size of their conversion to LF lines.
constexpr std::int64_t kLargeLines = std::int64_t{4} << 20;
constexpr std::int64_t kLargeOutput = kLargeLines * 15;

void WriteLargeText(const std::string& path) {
    std::string block;
    for (int i = 0; i < 4096; ++i) {
        block += "a line of text\r\n";
    }
    std::ofstream file(path, std::ios::binary);
    for (std::int64_t i = 0; i < kLargeLines / 4096; ++i) {
        file << block;
    }
}

// Midway through a large file: its input open, its copy's temporary less than half written.
// What is still buffered for the temporary is far less than that, so the conversion has much
// left to do and looks at the stop request after every block of it.
bool EarlyInALargeFile(pid_t pid, const std::string& input, const std::string& folder) {
    const std::vector<std::int64_t> sizes = TemporarySizes(pid, folder);
    return HasOpen(pid, input) && sizes.size() == 1 && sizes[0] < kLargeOutput / 2;
}

// A run that might end before a look at it found it midway (a very slow look) is started again,
// a few times at most.
constexpr int kStartsToStopMidway = 3;

// Removes what an earlier start of the run left in folder.
void Empty(const std::string& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::filesystem::remove_all(entry.path());
    }
}

// The program's own handlers: a signal while a file is converted ends the program by that
// signal, which a shell reports as exit status 128 + n, once it has said what it left undone.
TEST_F(ProgramTest, AStopSignalEndsTheProgramByThatSignalOnceItSaidWhatItLeftUndone) {
    const std::string big = folder_ / "big.txt";
    const std::string small = folder_ / "small.txt";
    WriteLargeText(big);
    WriteFile(small, "s\r\n");
    struct Case {
        int signal;
        const char* name;
    };
    for (const Case c :
         {Case{SIGINT, "SIGINT"}, Case{SIGTERM, "SIGTERM"}, Case{SIGHUP, "SIGHUP"}}) {
        SCOPED_TRACE(std::string(c.name) + ", exit status " + std::to_string(128 + c.signal));
        pid_t pid = 0;
        bool stopped = false;
        for (int start = 0; start < kStartsToStopMidway && !stopped; ++start) {
            Empty(out_);
            pid = Start({.args = {"dos2unix", "-j", "1", "-o", out_, big, small}});
            stopped = StopMidway(pid, [&](pid_t p) { return EarlyInALargeFile(p, big, out_); });
        }
        ASSERT_TRUE(stopped) << "the program was never seen midway through the large file";
        ASSERT_EQ(0, kill(pid, c.signal));
        ASSERT_EQ(0, kill(pid, SIGCONT));
        const int status = Wait(pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(c.signal, WTERMSIG(status));
        EXPECT_THAT(Stdout(),
                    MatchesRegex("Done!  Duration:  [0-9:]+ - [0-9:]+\n0 converted, 0 failed\n"));
        EXPECT_EQ("tarvel: big.txt: stopped by " + std::string(c.name) +
                      "; its copy was not written; 1 more file was not started\n",
                  Stderr());
        EXPECT_FALSE(Exists(out_ + "/big.txt"));
        EXPECT_FALSE(Exists(out_ + "/small.txt"));
    }
}

// Side by side, a signal stops every worker: the file stopped in gets no copy and leaves no
// temporary; a file beside it is converted whole or not at all, and the lines say which.
TEST_F(ProgramTest, AStopSignalStopsEveryWorkerAndLeavesOnlyWholeCopies) {
    const std::string big = folder_ / "big.txt";
    const std::string big2 = folder_ / "big2.txt";
    const std::string small = folder_ / "small.txt";
    WriteLargeText(big);
    std::filesystem::copy_file(big, big2);
    WriteFile(small, "s\r\n");
    // -j 3 takes no more jobs than the processors the program may run on, as this test may: on
    // one it converts the files one after the other, and is stopped early in the first.
    const bool side_by_side = files::UsableProcessors() > 1;
    // Side by side, both large files midway; the small one done or not begun, so that both
    // temporaries are the large files'.
    const auto midway = [&](pid_t p) {
        if (!side_by_side) {
            return EarlyInALargeFile(p, big, out_) && !HasOpen(p, big2);
        }
        const std::vector<std::int64_t> sizes = TemporarySizes(p, out_);
        return HasOpen(p, big) && HasOpen(p, big2) && !HasOpen(p, small) && sizes.size() == 2 &&
               std::ranges::all_of(sizes,
                                   [](std::int64_t size) { return size < kLargeOutput / 2; });
    };
    pid_t pid = 0;
    bool stopped = false;
    for (int start = 0; start < kStartsToStopMidway && !stopped; ++start) {
        Empty(out_);
        pid = Start({.args = {"dos2unix", "-j", "3", "-o", out_, big, big2, small}});
        stopped = StopMidway(pid, midway);
    }
    ASSERT_TRUE(stopped) << "the program was never seen midway through "
                         << (side_by_side ? "both large files" : "the first large file");
#if TARVEL_THREAD_SANITIZER
    // ThreadSanitizer holds a signal back until its thread's next intercepted call, and loses it
    // when that thread ends first, as the small file's worker may be about to: the main thread,
    // which outlives the run, is given it.
    ASSERT_EQ(0, syscall(SYS_tgkill, pid, pid, SIGTERM));
#else
    ASSERT_EQ(0, kill(pid, SIGTERM));
#endif
    ASSERT_EQ(0, kill(pid, SIGCONT));
    const int status = Wait(pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(SIGTERM, WTERMSIG(status));
    const bool small_done = Exists(out_ + "/small.txt");
    EXPECT_THAT(Stdout(),
                MatchesRegex("Done!  Duration:  [0-9:]+ - [0-9:]+\n" +
                             std::string(small_done ? "1" : "0") + " converted, 0 failed\n"));
    EXPECT_EQ(std::string("tarvel: big.txt: stopped by SIGTERM; its copy was not written; ") +
                  (small_done ? "1 more file was" : "2 more files were") +
                  (side_by_side ? " not converted\n" : " not started\n"),
              Stderr());
    if (small_done) {
        EXPECT_EQ("s\n", ReadFile(out_ + "/small.txt"));
    }
    EXPECT_FALSE(Exists(out_ + "/big.txt"));
    EXPECT_FALSE(Exists(out_ + "/big2.txt"));
    EXPECT_EQ(small_done ? 1 : 0, std::distance(std::filesystem::directory_iterator(out_),
                                                std::filesystem::directory_iterator{}))
        << "a temporary was left behind";
}

// The launcher starts the window program that lies beside it, never one of the working folder.
TEST_F(ProgramTest, TheLauncherLooksForTheWindowProgramInItsOwnFolderOnly) {
    const std::string bin = folder_ / "bin";
    const std::string work = folder_ / "work";
    ASSERT_TRUE(std::filesystem::create_directory(bin));
    ASSERT_TRUE(std::filesystem::create_directory(work));
    std::filesystem::copy_file(TARVEL_PROGRAM, bin + "/tarvel");
    const std::string marker = folder_ / "started";
    WriteFile(work + "/tarvel-window", "#!/bin/sh\ntouch '" + marker + "'\n");
    ASSERT_EQ(0, chmod((work + "/tarvel-window").c_str(), 0755));
    EXPECT_EQ(2, Run({.program = bin + "/tarvel",
                      .working_folder = work,
                      .environment = {"QT_QPA_PLATFORM=offscreen"}}));
    EXPECT_EQ("tarvel: cannot start the window program '" + bin +
                  "/tarvel-window': No such file or directory\n",
              Stderr());
    EXPECT_FALSE(Exists(marker));
}

// The toolkit's own options, as a first word, start the window and reach it whole; -platform
// also stands for a display.
TEST_F(ProgramTest, TheToolkitsOptionsStartTheWindowAndReachIt) {
    const std::string bin = folder_ / "bin";
    ASSERT_TRUE(std::filesystem::create_directory(bin));
    std::filesystem::copy_file(TARVEL_PROGRAM, bin + "/tarvel");
    const std::string seen = folder_ / "seen";
    WriteFile(bin + "/tarvel-window", "#!/bin/sh\necho \"$@\" > '" + seen + "'\n");
    ASSERT_EQ(0, chmod((bin + "/tarvel-window").c_str(), 0755));
    struct Case {
        std::vector<std::string> args;
        std::string platform; // QT_QPA_PLATFORM; DISPLAY and WAYLAND_DISPLAY are empty
    };
    const Case cases[] = {
        {{"-style", "fusion"}, "offscreen"},
        {{"--style=fusion", "-reverse"}, "offscreen"},
        {{"-platform", "offscreen"}, ""},
        {{"-platform=offscreen", "-qwindowtitle", "A title"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::filesystem::remove(seen);
        EXPECT_EQ(
            0,
            Run({.program = bin + "/tarvel",
                 .args = c.args,
                 .environment = {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=" + c.platform}}))
            << Stderr();
        std::string joined;
        for (const std::string& arg : c.args) {
            joined += (joined.empty() ? "" : " ") + arg;
        }
        EXPECT_EQ(joined + "\n", ReadFile(seen));
    }
    EXPECT_EQ(2, Run({.program = bin + "/tarvel",
                      .args = {"-style", "fusion"},
                      .environment = {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="}}));
    EXPECT_THAT(Stderr(), ::testing::StartsWith("tarvel: no display"));
}

// A usage error is one line that says what is wrong, and one that points to --help.
TEST_F(ProgramTest, AUsageErrorIsOneLineAndAPointerToHelp) {
    EXPECT_EQ(2, Run({.args = {"unix2dos", "-qx", "-o", out_, "a.txt"}}));
    EXPECT_EQ("tarvel: unknown option '-x'\nTry 'tarvel --help' for more information.\n", Stderr());
    EXPECT_EQ("", Stdout());
}

// A list of 100,000 names on standard input, far beyond what a command line holds (ARG_MAX),
// fed through a pipe as find -print0 would: every file is converted, whole, into the folder.
// The names are relative, read from the working folder, and some hold line breaks.
TEST_F(ProgramTest, AHundredThousandNamesFromStandardInputAreAllConverted) {
    constexpr int kFiles = 100'000;
    const std::string tree = "a-folder-whose-long-name-makes-the-list-longer-than-a-command-line";
    std::filesystem::create_directory(folder_ / tree);
    std::string list;
    for (int i = 0; i < kFiles; ++i) {
        const std::string name =
            tree + "/" + std::to_string(i) + (i % 1000 == 0 ? "\n" : "") + ".txt";
        WriteFile(folder_ / name, std::to_string(i) + "\n");
        list += name;
        list += '\0';
    }
    // The arguments of a command line hold 2 MiB under the usual 8 MiB stack.
    ASSERT_GT(list.size(), std::size_t{2} << 20);
    int in_pipe[2];
    ASSERT_EQ(0, pipe2(in_pipe, O_CLOEXEC));
    std::vector<std::string> args = {"unix2dos", "-q0", "--files-from", "-"};
    args.insert(args.end(), {"-o", out_});
    const pid_t pid =
        Start({.args = args, .stdin_fd = in_pipe[0], .working_folder = folder_.path()});
    close(in_pipe[0]);
    std::thread feeder([&] {
        for (std::size_t at = 0; at < list.size();) {
            const ssize_t wrote = write(in_pipe[1], list.data() + at, list.size() - at);
            if (wrote <= 0) {
                break;
            }
            at += static_cast<std::size_t>(wrote);
        }
        close(in_pipe[1]);
    });
    const int status = ExitStatus(Wait(pid));
    feeder.join();
    ASSERT_EQ(0, status) << Stderr().substr(0, 2000);
    EXPECT_EQ("", Stderr().substr(0, 2000));
    int wrong = 0;
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = std::to_string(i) + (i % 1000 == 0 ? "\n" : "") + ".txt";
        wrong += ReadFile(out_ + "/" + name) == std::to_string(i) + "\r\n" ? 0 : 1;
    }
    EXPECT_EQ(0, wrong);
}

// A pseudo-terminal: the controlling side and the terminal's own.
struct Terminal {
    Terminal() {
        control = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(control, 0);
        EXPECT_EQ(0, grantpt(control));
        EXPECT_EQ(0, unlockpt(control));
        side = open(ptsname(control), O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(side, 0);
    }
    ~Terminal() {
        close(side);
        close(control);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    int control = -1;
    int side = -1;
};

// The progress line draws and clears itself with control sequences: a terminal that cannot
// take them (TERM dumb or empty) gets no progress line at all.
TEST_F(ProgramTest, ADumbTerminalGetsNoControlSequences) {
    WriteFile(folder_ / "a.txt", std::string(3'000'000, 'x') + "\n");
    struct Case {
        std::string term;
        bool sequences;
    };
    const Case cases[] = {{"xterm-256color", true}, {"dumb", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        const Terminal terminal;
        EXPECT_EQ(0, Run({.args = {"unix2dos", "-o", out_, folder_ / "a.txt"},
                          .stderr_fd = terminal.side,
                          .environment = {"TERM=" + c.term}}));
        std::string shown;
        std::array<char, 4096> buffer{};
        fcntl(terminal.control, F_SETFL, fcntl(terminal.control, F_GETFL) | O_NONBLOCK);
        for (ssize_t got = 0; (got = read(terminal.control, buffer.data(), buffer.size())) > 0;) {
            shown.append(buffer.data(), static_cast<std::size_t>(got));
        }
        EXPECT_EQ(c.sequences, shown.find('\033') != std::string::npos) << shown;
    }
}

// As a filter, the program reads a pipe and writes a pipe as they come; the bytes are the
// model's, and standard output holds nothing else.
TEST_F(ProgramTest, AsAFilterItConvertsAPipeIntoAPipe) {
    const std::string input = testing::MixedText(20'000'000, 21);
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    };
    const Case cases[] = {
        {{"unix2dos"}, testing::ModelLfToCrLf(input)},
        {{"dos2unix", "-q", "-"}, testing::ModelCrLfToLf(input)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        int in_pipe[2];
        int out_pipe[2];
        ASSERT_EQ(0, pipe2(in_pipe, O_CLOEXEC));
        ASSERT_EQ(0, pipe2(out_pipe, O_CLOEXEC));
        const pid_t pid = Start({.args = c.args, .stdin_fd = in_pipe[0], .stdout_fd = out_pipe[1]});
        close(in_pipe[0]);
        close(out_pipe[1]);
        std::thread feeder([&] {
            for (std::size_t at = 0; at < input.size();) {
                const ssize_t wrote = write(in_pipe[1], input.data() + at,
                                            std::min<std::size_t>(65'536, input.size() - at));
                if (wrote <= 0) {
                    break;
                }
                at += static_cast<std::size_t>(wrote);
            }
            close(in_pipe[1]);
        });
        std::string output;
        std::array<char, 65'536> buffer{};
        for (ssize_t got = 0; (got = read(out_pipe[0], buffer.data(), buffer.size())) > 0;) {
            output.append(buffer.data(), static_cast<std::size_t>(got));
        }
        feeder.join();
        close(out_pipe[0]);
        EXPECT_EQ(0, ExitStatus(Wait(pid)));
        EXPECT_TRUE(output == c.expected)
            << output.size() << " bytes, " << c.expected.size() << " expected";
        EXPECT_EQ("", Stderr());
    }
}

// A person who typed only the command at a terminal most likely forgot the files: a usage
// error, unless "-" asks for the terminal's text. Files without -o or -i are one too.
TEST_F(ProgramTest, AsAFilterATerminalOnStandardInputIsAUsageError) {
    const Terminal terminal;
    EXPECT_EQ(2, Run({.args = {"unix2dos"}, .stdin_fd = terminal.side}));
    EXPECT_EQ("tarvel: standard input is a terminal: pipe text in, give - to type it, or give "
              "files with -o DIR or -i\nTry 'tarvel --help' for more information.\n",
              Stderr());
    EXPECT_EQ("", Stdout());
    WriteFile(folder_ / "a.txt", "a\n");
    EXPECT_EQ(2, Run({.args = {"unix2dos", folder_ / "a.txt"}, .stdin_fd = terminal.side}));
    EXPECT_THAT(Stderr(), ::testing::StartsWith("tarvel: no output folder"));
}

// Standard output that is the very file standard input reads is refused before anything is
// written, however the shell reached it, as cat refuses it: the filter would read back its own
// output until the disk is full, or write over what it has still to read. A file the shell has
// emptied (`< f > f`) is refused too, which tells of the loss.
TEST_F(ProgramTest, AsAFilterAnOutputThatIsItsOwnInputIsRefused) {
    const std::string f = folder_ / "f.txt";
    const std::string text = "a\nb\r\n";
    WriteFile(f, text);
    ASSERT_EQ(0, symlink("f.txt", (folder_ / "link").c_str()));
    ASSERT_EQ(0, link(f.c_str(), (folder_ / "hard").c_str()));
    struct Case {
        const char* what;
        std::string command;
        std::string in;
        std::string out;
        int out_flags;
        std::string left; // what f holds afterwards
    };
    const Case cases[] = {
        {"< f >> f", "unix2dos", f, f, O_WRONLY | O_APPEND, text},
        {"< f >> f", "dos2unix", f, f, O_WRONLY | O_APPEND, text},
        {"< f 1<> f", "unix2dos", f, f, O_RDWR, text},
        {"< f 1<> f", "dos2unix", f, f, O_RDWR, text},
        {"through a link", "unix2dos", folder_ / "link", f, O_WRONLY | O_APPEND, text},
        {"a second hard link", "dos2unix", f, folder_ / "hard", O_RDWR, text},
        {"< f > f", "unix2dos", f, f, O_WRONLY | O_TRUNC, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command + " " + c.what);
        WriteFile(f, text);
        const int in_fd = open(c.in.c_str(), O_RDONLY | O_CLOEXEC);
        const int out_fd = open(c.out.c_str(), c.out_flags | O_CLOEXEC);
        ASSERT_GE(in_fd, 0);
        ASSERT_GE(out_fd, 0);
        // Without the refusal a limit ends the growing output.
        EXPECT_EQ(1, Run({.args = {c.command},
                          .stdin_fd = in_fd,
                          .stdout_fd = out_fd,
                          .file_size_limit = 1 << 20}));
        close(in_fd);
        close(out_fd);
        EXPECT_EQ("tarvel: standard output: input file is output file\n", Stderr());
        EXPECT_EQ(c.left, ReadFile(f));
    }
    // Another file is no refusal.
    WriteFile(f, text);
    const int in_fd = open(f.c_str(), O_RDONLY | O_CLOEXEC);
    const int out_fd = open((folder_ / "other").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    EXPECT_EQ(0, Run({.args = {"unix2dos"}, .stdin_fd = in_fd, .stdout_fd = out_fd}));
    close(in_fd);
    close(out_fd);
    EXPECT_EQ("a\r\nb\r\n", ReadFile(folder_ / "other"));
    EXPECT_EQ(text, ReadFile(f));
}

bool IgnoresSignal(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    std::string name;
    unsigned long long ignored = 0;
    while (std::getline(status, line)) {
        if (line.starts_with("Name:")) {
            name = line.substr(line.find_first_not_of(" \t", 5));
        } else if (line.starts_with("SigIgn:")) {
            ignored = std::stoull(line.substr(7), nullptr, 16);
        }
    }
    return name == "tarvel-window" && ((ignored >> (signal - 1)) & 1U) != 0;
}

// The window writes outputs too; a file-size limit must not end it either.
TEST_F(ProgramTest, TheWindowProgramIgnoresTheFileSizeSignal) {
    const std::string runtime = folder_ / "runtime";
    ASSERT_EQ(0, mkdir(runtime.c_str(), 0700));
    std::array<int, 2> err_pipe{};
    ASSERT_EQ(0, pipe2(err_pipe.data(), O_CLOEXEC));
    // Qt notes on standard error that it loads its platform: the toolkit has started, and the
    // signal is ignored before that.
    const pid_t pid =
        Start({.program = TARVEL_WINDOW_PROGRAM,
               .stderr_fd = err_pipe[1],
               .environment = {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtime,
                               "QT_LOGGING_RULES=qt.qpa.plugin=true"}});
    close(err_pipe[1]);
    std::string said;
    std::array<char, 4096> buffer{};
    pollfd readable{.fd = err_pipe[0], .events = POLLIN, .revents = 0};
    while (said.find("qt.qpa.plugin") == std::string::npos && poll(&readable, 1, 60'000) > 0) {
        const ssize_t got = read(err_pipe[0], buffer.data(), buffer.size());
        if (got <= 0) {
            break;
        }
        said.append(buffer.data(), static_cast<std::size_t>(got));
    }
    EXPECT_NE(std::string::npos, said.find("qt.qpa.plugin")) << said;
    EXPECT_TRUE(IgnoresSignal(pid, SIGXFSZ)) << said;
    kill(pid, SIGKILL);
    Wait(pid);
    close(err_pipe[0]);
}

} // namespace
} // namespace tarvel::app
