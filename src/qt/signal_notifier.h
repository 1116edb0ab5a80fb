#pragma once
// Turns POSIX signals into calls on the Qt event loop. The handler only writes the signal's
// number to a pipe, which is all a handler may safely do; a socket notifier on the pipe's other
// end calls back on the event loop, where Qt may be used, also when the loop runs nested inside
// a run's hand-over or a modal dialog. One at a time in a process; the destructor puts the
// previous handlers back. Without a pipe the signals keep their previous actions.

#include <QObject>

#include <csignal>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

class QSocketNotifier;

namespace tarvel::qt {

class SignalNotifier final : public QObject {
public:
    using Handler = std::function<void(int signal)>;

    SignalNotifier(std::initializer_list<int> numbers, Handler handler, QObject* parent = nullptr);
    ~SignalNotifier() override;
    SignalNotifier(const SignalNotifier&) = delete;
    SignalNotifier& operator=(const SignalNotifier&) = delete;

    // Whether the signals come here; false when the pipe could not be made.
    [[nodiscard]] bool watching() const { return notifier_ != nullptr; }

private:
    void TakePendingSignals();

    Handler handler_;
    int read_fd_ = -1;
    int write_fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    std::vector<std::pair<int, struct sigaction>> previous_;
};

} // namespace tarvel::qt
