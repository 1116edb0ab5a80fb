#include "qt/accessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>

namespace tarvel::qt {
namespace {

// A check box drawn as a push button acts as a button: it is pressed, and shows pressed until its
// work is done. Qt would call it a check box, because it is checkable.
class PushStyleButtonAccessible final : public QAccessibleWidget {
public:
    explicit PushStyleButtonAccessible(QAbstractButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    [[nodiscard]] QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return button()->text().remove(QLatin1Char('&'));
        }
        return QAccessibleWidget::text(kind);
    }

    [[nodiscard]] QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.pressed = button()->isChecked();
        return state;
    }

    [[nodiscard]] QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        // As Qt's own buttons do: the click comes a moment later, so that the screen reader's
        // call returns before the work (a dialog, a run) begins.
        if (action == pressAction()) {
            button()->animateClick();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    [[nodiscard]] QAbstractButton* button() const {
        return static_cast<QAbstractButton*>(widget());
    }
};

// The status line: a status bar named by its text, so that a change of it is read out.
class StatusLineAccessible final : public QAccessibleWidget {
public:
    explicit StatusLineAccessible(QLabel* label)
        : QAccessibleWidget(label, QAccessible::StatusBar) {}

    [[nodiscard]] QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return static_cast<QLabel*>(widget())->text().trimmed();
        }
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* Factory(const QString& /*class_name*/, QObject* object) {
    if (object == nullptr || !object->isWidgetType()) {
        return nullptr;
    }
    const QString kind = object->property(kAccessibleProperty).toString();
    if (kind == QLatin1String(kPushStyleButton)) {
        if (auto* button = qobject_cast<QAbstractButton*>(object)) {
            return new PushStyleButtonAccessible(button);
        }
    }
    if (kind == QLatin1String(kMainWindow)) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    }
    if (kind == QLatin1String(kStatusLine)) {
        if (auto* label = qobject_cast<QLabel*>(object)) {
            return new StatusLineAccessible(label);
        }
    }
    return nullptr;
}

} // namespace

void InstallAccessibility() {
    QAccessible::installFactory(Factory);
}

void UseAccessible(QWidget* widget, const char* kind) {
    widget->setProperty(kAccessibleProperty, QString::fromLatin1(kind));
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

} // namespace tarvel::qt
