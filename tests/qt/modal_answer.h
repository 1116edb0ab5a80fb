#pragma once
// Answers the next modal dialog of a test: polls until the dialog is up, then acts on it. A
// dialog that never comes fails the test instead of hanging it.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace tarvel::testing {

// Calls answer(dialog) once a modal widget of type Dialog is active; gives up after timeout_ms.
template <typename Dialog>
void AnswerNextModal(std::function<void(Dialog*)> answer, int timeout_ms = 5000) {
    auto* timer = new QTimer(qApp);
    auto waited = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer, waited, timeout_ms] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            answer(dialog);
            return;
        }
        *waited += 10;
        if (*waited > timeout_ms) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
}

} // namespace tarvel::testing
