#include "files/git_listing.h"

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

constexpr int kExitNotFound = 127;
constexpr std::size_t kReadSize = 64 * 1024;

struct ProcessOutput {
    int status = -1; // the exit status; -1 when it did not end normally
    std::string out;
};

// Runs git with args (no shell), its standard output read whole, its standard error dropped.
// Nothing when git could not be started.
std::optional<ProcessOutput> RunGit(files::SystemCalls& calls, std::vector<std::string> args) {
    args.insert(args.begin(), "git");
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    std::array<int, 2> pipe_fds{};
    if (pipe2(pipe_fds.data(), O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    files::UniqueFd read_end(calls, pipe_fds[0]);
    files::UniqueFd write_end(calls, pipe_fds[1]);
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
    ProcessOutput output;
    std::array<char, kReadSize> buffer{};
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

} // namespace

GitListing::Answer GitListing::LookUp(const std::string& folder) {
    current_ = nullptr;
    prefix_.clear();
    const std::optional<ProcessOutput> where =
        RunGit(calls_, {"-C", folder, "rev-parse", "--show-toplevel", "--show-prefix"});
    if (!where) {
        return Answer::kNoGit;
    }
    // Outside a work tree (or in a .git folder, or a repository git will not trust): nothing is
    // ignored.
    const std::size_t first_end = where->out.find('\n');
    if (where->status != 0 || first_end == std::string::npos || first_end == 0) {
        return Answer::kNoWorkTree;
    }
    const std::string top = where->out.substr(0, first_end);
    std::string prefix = where->out.substr(first_end + 1);
    if (!prefix.empty() && prefix.back() == '\n') {
        prefix.pop_back();
    }
    auto found = work_trees_.find(top);
    if (found == work_trees_.end()) {
        const std::optional<ProcessOutput> listed = RunGit(
            calls_, {"-C", top, "ls-files", "-z", "--cached", "--others", "--exclude-standard"});
        if (!listed) {
            return Answer::kNoGit;
        }
        if (listed->status != 0) {
            return Answer::kNoWorkTree;
        }
        WorkTree tree;
        for (std::size_t at = 0; at < listed->out.size();) {
            const std::size_t end = std::min(listed->out.find('\0', at), listed->out.size());
            tree.files.insert(listed->out.substr(at, end - at));
            at = end + 1;
        }
        found = work_trees_.emplace(top, std::move(tree)).first;
    }
    current_ = &found->second;
    prefix_ = std::move(prefix);
    return Answer::kTaken;
}

GitListing::Answer GitListing::Of(const std::string& path_below) const {
    if (current_ == nullptr) {
        return Answer::kNoWorkTree;
    }
    const std::string path = prefix_ + path_below;
    if (current_->files.contains(path)) {
        return Answer::kTaken;
    }
    // A work tree of its own inside (a submodule, listed by its folder's name; an untracked
    // repository, listed with a separator at the end): git does not look in, and neither does
    // this listing.
    for (std::size_t cut = path.find('/'); cut != std::string::npos;
         cut = path.find('/', cut + 1)) {
        if (current_->files.contains(path.substr(0, cut)) ||
            current_->files.contains(path.substr(0, cut + 1))) {
            return Answer::kTaken;
        }
    }
    return Answer::kIgnored;
}

} // namespace tarvel::files
