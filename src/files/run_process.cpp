/*
 * Spawns a child, feeds its standard input and collects its standard output in one poll loop, then
 * waits for it and returns its exit status with the output. The order matters: the pipes come
 * first, then SIGPIPE is blocked on this thread, then the child is started. The parent closes its
 * copies of the child's pipe ends before the exchange, because the end of the output shows only
 * once no writer is left. Whichever way the exchange returns, waitpid follows, so that the child
 * is reaped.
 */
#include "files/run_process.h"

#include "files/system_calls.h"
#include "files/unique_fd.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

// POSIX has a program declare environ itself; glibc's <unistd.h> does only under _GNU_SOURCE.
extern char** environ; // NOLINT(readability-redundant-declaration)

namespace tarvel::files {
namespace {

// The status with which a spawned child reports that it could not run the program, when this shows
// only after the spawn call has succeeded. A program that itself exits with 127 is therefore also
// taken as not started.
constexpr int kExitNotFound = 127;
constexpr std::size_t kReadSize = 64 * 1024;

// SIGPIPE held back on this thread while the child is fed, so that a child that ends before
// reading all its input makes the write fail with EPIPE instead of ending this program; a
// SIGPIPE raised meanwhile is taken away before the mask is restored.
class HeldBrokenPipe {
public:
    // Notes whether a SIGPIPE was pending before the block: that one was not raised by the
    // feeding, so the destructor must leave it in place.
    HeldBrokenPipe() {
        sigemptyset(&pipe_only_);
        sigaddset(&pipe_only_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_only_, &previous_);
    }
    HeldBrokenPipe(const HeldBrokenPipe&) = delete;
    HeldBrokenPipe& operator=(const HeldBrokenPipe&) = delete;
    ~HeldBrokenPipe() {
        if (!was_pending_) {
            // A zero timeout makes sigtimedwait take a pending signal or return at once, so the
            // destructor does not hang when no write failed.
            const timespec no_wait{};
            while (sigtimedwait(&pipe_only_, nullptr, &no_wait) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }

private:
    sigset_t pipe_only_{};
    sigset_t previous_{};
    bool was_pending_ = false;
};

// Spawn's settings for the child: the signal mask emptied and SIGPIPE at its default, whatever
// this program holds back or ignores.
class SpawnSettings {
public:
    // Blocked and ignored signals are inherited through exec, so both have to be reset explicitly.
    // The two sets take effect only because the flags name them.
    SpawnSettings() {
        posix_spawnattr_init(&attributes_);
        sigset_t none;
        sigemptyset(&none);
        sigset_t pipe_only;
        sigemptyset(&pipe_only);
        sigaddset(&pipe_only, SIGPIPE);
        posix_spawnattr_setsigmask(&attributes_, &none);
        posix_spawnattr_setsigdefault(&attributes_, &pipe_only);
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        posix_spawn_file_actions_init(&actions_);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;
    ~SpawnSettings() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
    }
    posix_spawnattr_t* attributes() { return &attributes_; }
    posix_spawn_file_actions_t* actions() { return &actions_; }

private:
    posix_spawnattr_t attributes_{};
    posix_spawn_file_actions_t actions_{};
};

// O_CLOEXEC keeps the original descriptors out of the child, while the copies made by dup2 stay
// open there. Without it the child would also hold the write end of its own input and never see
// that input end.
bool MakePipe(SystemCalls& calls, UniqueFd& read_end, UniqueFd& write_end) {
    std::array<int, 2> fds{};
    if (pipe2(fds.data(), O_CLOEXEC) != 0) {
        return false;
    }
    read_end = UniqueFd(calls, fds[0]);
    write_end = UniqueFd(calls, fds[1]);
    return true;
}

// Writes input to to_child and reads from_child to its end, whichever is ready. The write end
// is closed once all is written (or the child stopped reading), so that the child sees its end.
void Exchange(SystemCalls& calls, UniqueFd& to_child, UniqueFd& from_child, std::string_view input,
              std::string& out) {
    std::array<char, kReadSize> buffer{};
    std::size_t written = 0;
    // POLLOUT promises room for some bytes, not for all of input. A blocking write of the rest
    // could stall while the child waits for its own output to be read, and neither side would move
    // again.
    if (to_child.valid()) {
        (void)fcntl(to_child.get(), F_SETFL, O_NONBLOCK);
    }
    // The child's output decides when the loop ends: if it closes that early, the rest of input is
    // left unwritten.
    while (from_child.valid()) {
        std::array<pollfd, 2> waits{};
        waits[0] = {from_child.get(), POLLIN, 0};
        // poll ignores a negative descriptor and reports no events for it, so the output keeps its
        // place in the array after the write end is closed.
        waits[1] = {to_child.valid() ? to_child.get() : -1, POLLOUT, 0};
        if (poll(waits.data(), waits.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // Any event leads to a write, not only POLLOUT: once the child has closed its input, poll
        // reports an error condition, and the write fails with EPIPE, which closes this end.
        if (to_child.valid() && waits[1].revents != 0) {
            const ssize_t put =
                calls.Write(to_child.get(), input.data() + written, input.size() - written);
            if (put > 0) {
                written += static_cast<std::size_t>(put);
            }
            if ((put < 0 && errno != EINTR && errno != EAGAIN) || written == input.size()) {
                (void)to_child.Close();
            }
        }
        // A hang-up without data also leads to a read, which then answers 0 and ends the loop.
        if (waits[0].revents != 0) {
            const ssize_t got = calls.Read(from_child.get(), buffer.data(), buffer.size());
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            if (got <= 0) {
                (void)from_child.Close();
                continue;
            }
            out.append(buffer.data(), static_cast<std::size_t>(got));
        }
    }
}

// This program's environment with setting's variables in place of any of the same name.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& setting) {
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view text(*variable);
        // The name keeps its '=', so that HOME=/x is replaced by a setting of HOME=/y but not by
        // HOMEPAGE=1. For an entry without '=', npos + 1 wraps to 0 and the name is empty; it
        // matches any setting, so the entry is kept only when setting is empty.
        const std::string_view name = text.substr(0, text.find('=') + 1);
        if (std::none_of(setting.begin(), setting.end(),
                         [&](const std::string& set) { return set.starts_with(name); })) {
            variables.emplace_back(text);
        }
    }
    variables.insert(variables.end(), setting.begin(), setting.end());
    return variables;
}

// The pointers lead into texts, which must outlive them unchanged. The closing null marks the end
// of the array for exec.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

std::optional<ProcessOutput> RunProcess(SystemCalls& calls, std::vector<std::string> command,
                                        std::string_view input,
                                        const std::vector<std::string>& setting) {
    const std::vector<char*> argv = Pointers(command);
    std::vector<std::string> environment = ChildEnvironment(setting);
    const std::vector<char*> envp = Pointers(environment);

    UniqueFd from_child;
    UniqueFd child_out;
    UniqueFd child_in;
    UniqueFd to_child;
    // Without input no second pipe is made: to_child stays invalid, Exchange only reads, and the
    // child gets /dev/null as its input.
    if (!MakePipe(calls, from_child, child_out) ||
        (!input.empty() && !MakePipe(calls, child_in, to_child))) {
        return std::nullopt;
    }
    HeldBrokenPipe held;
    SpawnSettings settings;
    posix_spawn_file_actions_adddup2(settings.actions(), child_out.get(), STDOUT_FILENO);
    if (child_in.valid()) {
        posix_spawn_file_actions_adddup2(settings.actions(), child_in.get(), STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(settings.actions(), STDIN_FILENO, "/dev/null", O_RDONLY,
                                         0);
    }
    posix_spawn_file_actions_addopen(settings.actions(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // The error number is the return value, not errno. command must hold at least the program,
    // since argv[0] is looked up.
    const int spawned = posix_spawnp(&pid, argv[0], settings.actions(), settings.attributes(),
                                     argv.data(), envp.data());
    (void)child_out.Close();
    (void)child_in.Close();
    if (spawned != 0) {
        return std::nullopt;
    }
    ProcessOutput output;
    Exchange(calls, to_child, from_child, input, output.out);
    (void)to_child.Close();
    (void)from_child.Close();
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return std::nullopt;
        }
    }
    // A child ended by a signal keeps status -1, and its output so far is still returned.
    if (WIFEXITED(status)) {
        output.status = WEXITSTATUS(status);
    }
    if (output.status == kExitNotFound) {
        return std::nullopt;
    }
    return output;
}

} // namespace tarvel::files
