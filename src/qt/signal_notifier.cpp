#include "qt/signal_notifier.h"

#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tarvel::qt {
namespace {

// The pipe's writing end, for the handler; -1 while no notifier lives.
std::atomic<int> g_write_fd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may use lock-free atomics");

void WriteSignalNumber(int signal) {
    const int saved_errno = errno; // the interrupted code may be about to read it
    const auto byte = static_cast<unsigned char>(signal);
    // Non-blocking: a full pipe drops the byte, and the bytes waiting in it say enough.
    [[maybe_unused]] const ssize_t written = write(g_write_fd.load(), &byte, 1);
    errno = saved_errno;
}

} // namespace

SignalNotifier::SignalNotifier(std::initializer_list<int> numbers, Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {
    assert(g_write_fd.load() == -1 && "one signal notifier at a time");
    std::array<int, 2> ends{};
    if (pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    read_fd_ = ends[0];
    write_fd_ = ends[1];
    g_write_fd.store(write_fd_);
    notifier_ = new QSocketNotifier(read_fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { TakePendingSignals(); });

    struct sigaction action {};
    action.sa_handler = WriteSignalNumber;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls carry on; what the signal asks for happens on the event loop.
    action.sa_flags = SA_RESTART;
    for (const int number : numbers) {
        // A signal ignored at start stays ignored, as nohup asks of the window, and as batch
        // mode keeps it.
        struct sigaction before {};
        if (sigaction(number, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) {
            continue;
        }
        if (sigaction(number, &action, nullptr) == 0) {
            previous_.emplace_back(number, before);
        }
    }
}

SignalNotifier::~SignalNotifier() {
    for (auto it = previous_.rbegin(); it != previous_.rend(); ++it) {
        sigaction(it->first, &it->second, nullptr);
    }
    g_write_fd.store(-1);
    delete notifier_; // before its descriptor goes
    for (const int fd : {read_fd_, write_fd_}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

void SignalNotifier::TakePendingSignals() {
    std::array<unsigned char, 64> numbers{};
    ssize_t count = 0;
    // The pipe does not block: reading ends when it is empty.
    while ((count = read(read_fd_, numbers.data(), numbers.size())) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            handler_(numbers[static_cast<std::size_t>(i)]);
        }
    }
}

} // namespace tarvel::qt
