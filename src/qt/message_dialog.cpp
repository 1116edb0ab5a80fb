/*
 * Builds a message box from top to bottom (text beside an optional warning icon, optional details,
 * the OK button) and then limits it to the screen. The constructor creates the parts and fits them
 * last, because the fitting measures the finished layout. A part the message does not call for
 * stays null, and the fitting uses that to tell whether there are details to size.
 */
#include "qt/message_dialog.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvel::qt {
namespace {

// The narrowest details part, so that a short list does not make a slit of a box.
constexpr int kLeastDetailsWidth = 360;
// The share of the screen's width the box may take.
constexpr double kWidestShare = 0.9;

} // namespace

MessageDialog::MessageDialog(const platform::Message& message, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("messageBox"));
    setWindowTitle(QString::fromUtf8(platform::kApplicationTitle));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    layout->addLayout(top);
    if (message.warning) {
        icon_ = new QLabel(this);
        const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        icon_->setPixmap(
            style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(side, side));
        icon_->setAlignment(Qt::AlignTop);
        icon_->setAccessibleName(QStringLiteral("Warning"));
        top->addWidget(icon_, 0, Qt::AlignTop);
    }
    text_ = new QLabel(QString::fromLocal8Bit(message.text), this);
    text_->setObjectName(QStringLiteral("messageText"));
    // Without this a label guesses the format, and text that looks like markup would be rendered
    // instead of shown as written.
    text_->setTextFormat(Qt::PlainText);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    top->addWidget(text_, 1);

    if (!message.details.empty()) {
        details_ = new QPlainTextEdit(this);
        details_->setObjectName(QStringLiteral("messageDetails"));
        details_->setReadOnly(true);
        // One entry stays one line, which the height computed in FitTo from the line count relies
        // on.
        details_->setLineWrapMode(QPlainTextEdit::NoWrap);
        details_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        details_->setPlainText(QString::fromLocal8Bit(message.details));
        details_->setAccessibleName(QStringLiteral("Files"));
        layout->addWidget(details_, 1);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->setCenterButtons(true);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setDefault(true);
    // The details part can take the keyboard focus too and was created earlier; with the focus
    // here, Enter closes the box at once.
    ok_->setFocus();
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);

    const QScreen* screen = parent != nullptr && parent->screen() != nullptr
                                ? parent->screen()
                                : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        FitTo(*screen);
    }
}

void MessageDialog::FitTo(const QScreen& screen) {
    const QRect available = screen.availableGeometry();
    // The window manager's title bar and frame are not known before the box is shown; the
    // style's stand in for them, with room to spare.
    const int frame = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
    const int title = std::max(style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this), 32);
    // With 1920 by 1040 available, a title of 32 and a frame of 4, the limits are 1040 - 32 - 8 =
    // 1000 high and 1728 - 8 = 1720 wide.
    const int most_height = available.height() - title - 2 * frame;
    const int most_width = static_cast<int>(available.width() * kWidestShare) - 2 * frame;
    setMaximumSize(most_width, most_height);
    if (details_ == nullptr) {
        return;
    }
    const QFontMetrics metrics(details_->font());
    int widest = 0;
    int lines = 0;
    // A line break at the very end yields one more, empty line: "a\nb\n" counts as three.
    for (const QString& line : details_->toPlainText().split(QLatin1Char('\n'))) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
        ++lines;
    }
    // Added to both width and height, so a scroll bar along either edge has room without covering
    // text.
    const int chrome = 2 * details_->frameWidth() +
                       2 * static_cast<int>(details_->document()->documentMargin()) +
                       style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // The height of everything but the details. Taken before the minimum size is set below, which
    // would enter the layout's hint but not the widget's own.
    const int others = layout()->sizeHint().height() - details_->sizeHint().height();
    const int wanted_height = lines * metrics.lineSpacing() + chrome;
    // With a line spacing of 16, chrome of 30 and 850 left for the details, 2 lines get the least
    // height, 78, 10 lines get 190, and 100 lines get 850 and scroll.
    const int height = std::clamp(wanted_height, metrics.lineSpacing() * 3 + chrome,
                                  std::max(most_height - others, metrics.lineSpacing() + chrome));
    const int width = std::clamp(
        widest + chrome, kLeastDetailsWidth,
        std::max(most_width - 2 * layout()->contentsMargins().left(), kLeastDetailsWidth));
    // Minimum and maximum height are equal, so the height is fixed while the width can still grow.
    details_->setMinimumSize(width, height);
    details_->setMaximumHeight(height);
}

} // namespace tarvel::qt
