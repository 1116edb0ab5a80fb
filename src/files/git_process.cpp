/*
 * Starts git with posix_spawnp, drains its output through a pipe until end of file, then reaps it
 * with waitpid. Draining comes first: a child that fills the pipe would otherwise block while its
 * parent waits for it. A git that ran and exited with, say, 128 still gives a result, with that
 * status and its output.
 */
#include "files/git_process.h"

#include "files/system_calls.h"
#include "files/unique_fd.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tarvel::files {
namespace {

// posix_spawnp may report a failed exec only through the child's exit status 127, so that status
// counts as not started.
constexpr int kExitNotFound = 127;
constexpr std::size_t kReadSize = 64 * 1024;

} // namespace

std::optional<GitOutput> RunGit(SystemCalls& calls, std::vector<std::string> args) {
    args.insert(args.begin(), "git");
    // argv points into the strings of args, so args must not change from here until the spawn.
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    std::array<int, 2> pipe_fds{};
    if (pipe2(pipe_fds.data(), O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    UniqueFd read_end(calls, pipe_fds[0]);
    UniqueFd write_end(calls, pipe_fds[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, write_end.get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "git", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    (void)write_end.Close();
    if (spawned != 0) {
        return std::nullopt;
    }
    GitOutput output;
    std::array<char, kReadSize> buffer{};
    // End of file comes only once every write end is closed, hence the parent's own is closed
    // above.
    for (;;) {
        const ssize_t got = calls.Read(read_end.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        output.out.append(buffer.data(), static_cast<std::size_t>(got));
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return std::nullopt;
        }
    }
    if (WIFEXITED(status)) {
        output.status = WEXITSTATUS(status);
    }
    if (output.status == kExitNotFound) {
        return std::nullopt;
    }
    return output;
}

} // namespace tarvel::files
