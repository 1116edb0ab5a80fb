#include "qt/close_from_outside.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>

#include <csignal>

namespace tarvel::qt {
namespace {

// Dismisses the widget that top() answers until it answers none; one that stays ends the loop.
template <typename Dismiss> void DismissEach(QWidget* (*top)(), Dismiss dismiss) {
    QWidget* widget = top();
    while (widget != nullptr) {
        dismiss(widget);
        QWidget* const next = top();
        if (next == widget) {
            return;
        }
        widget = next;
    }
}

} // namespace

void CloseFromOutside(QWidget& window) {
    DismissEach(&QApplication::activePopupWidget, [](QWidget* popup) { popup->close(); });
    DismissEach(&QApplication::activeModalWidget, [](QWidget* modal) {
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject(); // as Escape would
            return;
        }
        modal->close();
    });
    window.close();
}

std::unique_ptr<SignalNotifier> CloseOnEndSignals(QWidget& window) {
    return std::make_unique<SignalNotifier>(std::initializer_list<int>{SIGINT, SIGTERM, SIGHUP},
                                            [&window](int) { CloseFromOutside(window); });
}

} // namespace tarvel::qt
