#include "qt/main_window.h"

#include "qt/accessibility.h"
#include "qt/file_drop_filter.h"
#include "qt/fonts.h"
#include "qt/list_box_model.h"
#include "qt/menu_key_filter.h"
#include "qt/mouse_down_filter.h"
#include "qt/window_icon.h"
#include "ui/control_looks.h"
#include "ui/control_names.h"
#include "ui/form_load.h"
#include "ui/frm_main_layout.h"
#include "ui/tab_order.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>

#include <cassert>
#include <cmath>

namespace tarvel::qt {
namespace {

QString Text(const std::string& text) {
    return QString::fromLocal8Bit(text);
}

QWidget* MakeWidget(const ui::ControlLayout& layout, QWidget* parent) {
    switch (layout.kind) {
    case ui::ControlKind::kFrame:
        return new QGroupBox(parent);
    case ui::ControlKind::kListBox:
        return new QListView(parent);
    case ui::ControlKind::kPushCheckBox: {
        // A check box drawn as a push button: checked shows pressed.
        auto* button = new QPushButton(parent);
        button->setCheckable(true);
        return button;
    }
    case ui::ControlKind::kTextBox:
        return new QLineEdit(parent);
    case ui::ControlKind::kOptionButton:
        return new QRadioButton(parent);
    case ui::ControlKind::kLabel:
        return new QLabel(parent);
    }
    return nullptr;
}

QString Name(std::string_view name) {
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

void UseColours(QWidget* widget, ui::Colours colours) {
    QPalette palette = widget->palette();
    switch (colours) {
    case ui::Colours::kWindow:
        return;
    case ui::Colours::kTooltip:
        palette.setColor(QPalette::Window, palette.color(QPalette::ToolTipBase));
        palette.setColor(QPalette::WindowText, palette.color(QPalette::ToolTipText));
        widget->setAutoFillBackground(true);
        break;
    case ui::Colours::kBlueText:
        palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
        break;
    }
    widget->setPalette(palette);
}

Qt::Alignment AlignmentOf(ui::TextPlace place) {
    switch (place) {
    case ui::TextPlace::kTopLeft:
        return Qt::AlignLeft | Qt::AlignTop;
    case ui::TextPlace::kTopRight:
        return Qt::AlignRight | Qt::AlignTop;
    case ui::TextPlace::kCentredLeft:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
    return Qt::AlignLeft | Qt::AlignTop;
}

// The looks that the table gives a widget beyond its place and font.
void ApplyLooks(QWidget* widget, const ui::ControlLooks& looks) {
    UseColours(widget, looks.colours);
    if (!looks.takes_focus) {
        widget->setFocusPolicy(Qt::NoFocus);
    }
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setReadOnly(looks.locked);
    }
    auto* label = qobject_cast<QLabel*>(widget);
    if (label == nullptr) {
        return;
    }
    if (looks.border) {
        label->setFrameShape(QFrame::Box);
        label->setFrameShadow(QFrame::Plain);
        label->setLineWidth(1);
    }
    label->setAlignment(AlignmentOf(looks.text));
    label->setWordWrap(looks.wraps);
    if (looks.plain_text) {
        label->setTextFormat(Qt::PlainText);
    }
}

} // namespace

MainWindow::MainWindow(ui::FrmMain& form, QtDesktop& desktop, double dots_per_inch)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      form_(form), desktop_(desktop), dots_per_inch_(dots_per_inch) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Tarvel"));
    setWindowIcon(WindowIcon());
    setFont(FormFont(false));
    setFixedSize(ui::TwipsToPixels(ui::kClientWidthTwips, dots_per_inch_),
                 ui::TwipsToPixels(ui::kClientHeightTwips, dots_per_inch_));
    BuildControls();
    BindControls();
    SetTabOrder();
    desktop_.SetMainWindow(this);
}

MainWindow::~MainWindow() {
    binding_.reset();
    desktop_.SetMainWindow(nullptr);
}

QWidget* MainWindow::control(const std::string& name) const {
    const auto found = controls_.find(name);
    return found == controls_.end() ? nullptr : found->second;
}

void MainWindow::BuildControls() {
    for (const ui::ControlLayout& layout : ui::kFrmMainLayout) {
        QWidget* parent = layout.container.empty() ? this : control(std::string(layout.container));
        assert(parent != nullptr && "a container comes before its contents");
        QWidget* widget = MakeWidget(layout, parent);
        widget->setObjectName(Name(layout.name));
        const ui::ControlLooks looks = ui::LooksOf(layout);
        widget->setFont(FormFont(looks.bold));
        widget->setGeometry(ui::TwipsToPixels(layout.left, dots_per_inch_),
                            ui::TwipsToPixels(layout.top, dots_per_inch_),
                            ui::TwipsToPixels(layout.width, dots_per_inch_),
                            ui::TwipsToPixels(layout.height, dots_per_inch_));
        ApplyLooks(widget, looks);
        controls_[std::string(layout.name)] = widget;
    }
    // Raised bottom first, so that the first lies on top (the description over its box).
    const std::vector<const ui::ControlLayout*> stacking = ui::StackingOrder();
    for (auto at = stacking.rbegin(); at != stacking.rend(); ++at) {
        control(std::string((*at)->name))->raise();
    }
    NameControls();
}

void MainWindow::NameControls() {
    for (const ui::ControlName& named : ui::kControlNames) {
        QWidget* widget = control(std::string(named.control));
        assert(widget != nullptr && "a named control is on the form");
        if (!named.name.empty()) {
            widget->setAccessibleName(
                QString::fromUtf8(named.name.data(), static_cast<qsizetype>(named.name.size())));
        }
        widget->setAccessibleDescription(QString::fromUtf8(
            named.description.data(), static_cast<qsizetype>(named.description.size())));
    }
    for (const ui::ControlLayout& layout : ui::kFrmMainLayout) {
        if (layout.kind == ui::ControlKind::kPushCheckBox) {
            UseAccessible(control(std::string(layout.name)), kPushStyleButton);
        }
    }
    UseAccessible(control("Label1"), kStatusLine);
    UseAccessible(this, kMainWindow);
}

void MainWindow::BindControls() {
    BindList();
    binding_.emplace(form_, desktop_, static_cast<ui::ControlView&>(*this));
    // The user's actions, once the widgets show the models.
    for (const ui::ControlLayout& layout : ui::kFrmMainLayout) {
        QWidget* widget = control(std::string(layout.name));
        if (layout.kind == ui::ControlKind::kPushCheckBox) {
            // The model decides: the widget's own toggle is replaced by the model's value.
            connect(static_cast<QPushButton*>(widget), &QPushButton::clicked, this,
                    [this, &layout] {
                        binding_->Clicked(layout);
                        CloseIfAsked();
                    });
        }
        if (layout.kind == ui::ControlKind::kOptionButton) {
            connect(static_cast<QRadioButton*>(widget), &QRadioButton::toggled, this,
                    [this, &layout](bool checked) {
                        if (checked) {
                            binding_->Selected(layout);
                        }
                    });
        }
    }
}

void MainWindow::ShowText(const ui::ControlLayout& layout, const std::string& text) {
    QWidget* widget = control(std::string(layout.name));
    switch (layout.kind) {
    case ui::ControlKind::kFrame: {
        auto* frame = static_cast<QGroupBox*>(widget);
        frame->setTitle(Text(text));
        // A screen reader names a list by its frame's caption, the count of entries included.
        for (QListView* list : frame->findChildren<QListView*>(Qt::FindDirectChildrenOnly)) {
            list->setAccessibleName(frame->title());
        }
        return;
    }
    case ui::ControlKind::kLabel:
        // A label tells a screen reader of each new text itself: the status line is read out as
        // it changes.
        static_cast<QLabel*>(widget)->setText(Text(text));
        return;
    case ui::ControlKind::kTextBox:
        static_cast<QLineEdit*>(widget)->setText(Text(text));
        return;
    case ui::ControlKind::kPushCheckBox:
    case ui::ControlKind::kOptionButton:
        static_cast<QAbstractButton*>(widget)->setText(Text(text));
        return;
    case ui::ControlKind::kListBox:
        return;
    }
}

void MainWindow::ShowChecked(const ui::ControlLayout& layout, bool checked) {
    static_cast<QAbstractButton*>(control(std::string(layout.name)))->setChecked(checked);
}

void MainWindow::ShowListChange() {
    list_model_->Follow();
}

void MainWindow::BindList() {
    auto* view = static_cast<QListView*>(control("List1"));
    view->setUniformItemSizes(true); // a hundred thousand entries lay out at once
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Like a plain list box: a long entry is cut at the right edge, with no scroll bar for it
    // and no "..." in its place.
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setTextElideMode(Qt::ElideNone);
    list_model_ = new ListBoxModel(form_.List1, view);
    view->setModel(list_model_);
    // A press anywhere over the list counts, the blank area below the last entry too.
    auto* mouse_down = new MouseDownFilter(
        ui::kTwipsPerInch / dots_per_inch_,
        [this](std::int16_t button, std::int16_t shift, float x, float y) {
            form_.List1_MouseDown(button, shift, x, y);
        },
        view);
    view->viewport()->installEventFilter(mouse_down);
    // The keyboard's way to the same menu, at the current item.
    view->installEventFilter(new MenuKeyFilter(view, [this](QPoint at) {
        form_.List1_MenuKey(platform::ScreenPoint{at.x(), at.y()});
        CloseIfAsked();
    }));
    // Files dragged from a file manager; the form ignores a drop during a run, and the filter
    // refuses the drag then, so the pointer shows that it would not be taken.
    view->viewport()->setAcceptDrops(true);
    view->viewport()->installEventFilter(new FileDropFilter(
        [this] { return !form_.running(); },
        [this](const std::vector<std::string>& paths) { form_.List1_DropFiles(paths); }, view));
}

void MainWindow::SetTabOrder() {
    const std::vector<const ui::ControlLayout*> order = ui::FocusOrder();
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
        setTabOrder(control(std::string(order[i]->name)), control(std::string(order[i + 1]->name)));
    }
}

void MainWindow::CentreOnScreen() {
    const QScreen* screen =
        this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const double twips_per_pixel = ui::kTwipsPerInch / dots_per_inch_;
    // Before the first show the window manager's frame is not known yet; the style's title bar
    // and frame stand in for it.
    const int frame = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
    const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    const QSize outer(width() + 2 * frame, height() + title + 2 * frame);
    const ui::WindowPlace place =
        ui::CentredPlace(static_cast<float>(screen->geometry().width() * twips_per_pixel),
                         static_cast<float>(screen->geometry().height() * twips_per_pixel),
                         static_cast<float>(outer.width() * twips_per_pixel),
                         static_cast<float>(outer.height() * twips_per_pixel));
    move(screen->geometry().x() + static_cast<int>(std::lround(place.left / twips_per_pixel)),
         screen->geometry().y() + static_cast<int>(std::lround(place.top / twips_per_pixel)));
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Closing during a run stops it at its next hand-over; the window closes once it has.
    if (form_.running()) {
        desktop_.RequestQuit();
        event->ignore();
        return;
    }
    event->accept();
}

void MainWindow::CloseIfAsked() {
    if (binding_->CloseDue()) {
        close();
    }
}

} // namespace tarvel::qt
