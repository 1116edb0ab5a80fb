#pragma once
// The message box of the window: the text shown whole, the details (a list of files that may be
// long) in a read-only part whose text can be selected and copied and that scrolls when it does
// not fit, and one OK button. The box never grows beyond the screen's available area, so its OK
// button can always be reached.

#include "platform/desktop.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScreen;

namespace tarvel::qt {

class MessageDialog final : public QDialog {
public:
    MessageDialog(const platform::Message& message, QWidget* parent);

    [[nodiscard]] QLabel* text_label() const { return text_; }
    [[nodiscard]] QLabel* icon_label() const { return icon_; }              // null without an icon
    [[nodiscard]] QPlainTextEdit* details_view() const { return details_; } // null: no details
    [[nodiscard]] QPushButton* ok_button() const { return ok_; }

private:
    // Sizes the details part to show every line when they fit, and as many as fit otherwise.
    void FitTo(const QScreen& screen);

    QLabel* icon_ = nullptr;
    QLabel* text_ = nullptr;
    QPlainTextEdit* details_ = nullptr;
    QPushButton* ok_ = nullptr;
};

} // namespace tarvel::qt
