#pragma once
// Closing the window at the request of something outside it: a signal that asks the program to
// end (SIGINT, SIGTERM, SIGHUP) acts as the window's close button. A popup menu or modal dialog
// open over the window is dismissed first, as the person at the window would dismiss it: each
// runs an event loop of its own, which the close would otherwise wait behind. The window's own
// close then decides: during a run it stops the run at its next hand-over, which removes the
// unfinished output, and closes once the run has ended; at rest it closes at once.

#include "qt/signal_notifier.h"

#include <memory>

class QWidget;

namespace tarvel::qt {

void CloseFromOutside(QWidget& window);

// While the answer lives, SIGINT, SIGTERM and SIGHUP close the window from outside.
[[nodiscard]] std::unique_ptr<SignalNotifier> CloseOnEndSignals(QWidget& window);

} // namespace tarvel::qt
