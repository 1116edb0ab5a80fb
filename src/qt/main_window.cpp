#include "qt/main_window.h"

#include "qt/accessibility.h"
#include "qt/file_drop_filter.h"
#include "qt/fonts.h"
#include "qt/list_box_model.h"
#include "qt/menu_key_filter.h"
#include "qt/mouse_down_filter.h"
#include "qt/window_icon.h"
#include "ui/control_names.h"
#include "ui/form_load.h"
#include "ui/frm_main_layout.h"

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
    case ui::ControlKind::kPushCheckBox:
        return new QPushButton(parent);
    case ui::ControlKind::kTextBox:
        return new QLineEdit(parent);
    case ui::ControlKind::kOptionButton:
        return new QRadioButton(parent);
    case ui::ControlKind::kLabel:
        return new QLabel(parent);
    }
    return nullptr;
}

// Background and text in the system's tooltip colours.
void UseTooltipColours(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::ToolTipBase));
    palette.setColor(QPalette::WindowText, palette.color(QPalette::ToolTipText));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void UseBlueText(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
    widget->setPalette(palette);
}

void GiveSingleBorder(QLabel* label) {
    label->setFrameShape(QFrame::Box);
    label->setFrameShadow(QFrame::Plain);
    label->setLineWidth(1);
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
    for (auto& [signal, id] : connections_) {
        signal->Disconnect(id);
    }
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
        widget->setObjectName(
            QString::fromLatin1(layout.name.data(), static_cast<qsizetype>(layout.name.size())));
        widget->setFont(FormFont(layout.bold));
        widget->setGeometry(ui::TwipsToPixels(layout.left, dots_per_inch_),
                            ui::TwipsToPixels(layout.top, dots_per_inch_),
                            ui::TwipsToPixels(layout.width, dots_per_inch_),
                            ui::TwipsToPixels(layout.height, dots_per_inch_));
        controls_[std::string(layout.name)] = widget;
    }

    auto* text1 = static_cast<QLineEdit*>(control("Text1"));
    text1->setReadOnly(true); // locked: selectable and copyable, never typed into

    auto* label3 = static_cast<QLabel*>(control("Label3"));
    GiveSingleBorder(label3);
    UseTooltipColours(label3);
    auto* label2 = static_cast<QLabel*>(control("Label2"));
    label2->setWordWrap(true);
    label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    UseTooltipColours(label2);
    label2->raise(); // over Label3

    auto* label4 = static_cast<QLabel*>(control("Label4"));
    label4->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    UseBlueText(label4);
    auto* label5 = static_cast<QLabel*>(control("Label5"));
    label5->setAlignment(Qt::AlignRight | Qt::AlignTop);
    UseBlueText(label5);

    auto* label1 = static_cast<QLabel*>(control("Label1"));
    GiveSingleBorder(label1);
    label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    for (const char* name : {"Label1", "Label2", "Label3", "Label4", "Label5"}) {
        auto* label = static_cast<QLabel*>(control(name));
        label->setTextFormat(Qt::PlainText);
        label->setFocusPolicy(Qt::NoFocus);
    }
    for (const char* name : {"Frame1", "Frame2", "Frame3"}) {
        control(name)->setFocusPolicy(Qt::NoFocus);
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
    for (const char* name : {"Check1", "Check2", "Check3"}) {
        UseAccessible(control(name), kPushStyleButton);
    }
    UseAccessible(control("Label1"), kStatusLine);
    UseAccessible(this, kMainWindow);
}

void MainWindow::Watch(ui::Signal& signal, ui::Signal::Slot slot) {
    slot();
    connections_.emplace_back(&signal, signal.Connect(std::move(slot)));
}

void MainWindow::BindControls() {
    BindCaption(control("Frame1"), form_.Frame1);
    BindCaption(control("Frame2"), form_.Frame2);
    BindCaption(control("Frame3"), form_.Frame3);
    for (auto [name, model] :
         {std::pair{"Label1", &form_.Label1}, std::pair{"Label2", &form_.Label2},
          std::pair{"Label3", &form_.Label3}, std::pair{"Label4", &form_.Label4},
          std::pair{"Label5", &form_.Label5}}) {
        BindCaption(control(name), *model);
    }
    BindPushButton("Check1", form_.Check1);
    BindPushButton("Check2", form_.Check2);
    BindPushButton("Check3", form_.Check3);
    BindOption("Option1", form_.Option1);
    BindOption("Option2", form_.Option2);

    auto* text1 = static_cast<QLineEdit*>(control("Text1"));
    Watch(form_.Text1.Changed, [this, text1] { text1->setText(Text(form_.Text1.text())); });
    BindList();
}

void MainWindow::BindCaption(QWidget* widget, ui::Caption& model) {
    if (auto* frame = qobject_cast<QGroupBox*>(widget)) {
        Watch(model.Changed, [frame, &model] { frame->setTitle(Text(model.caption())); });
        return;
    }
    // A label tells a screen reader of each new text itself: the status line is read out as it
    // changes.
    auto* label = static_cast<QLabel*>(widget);
    Watch(model.Changed, [label, &model] { label->setText(Text(model.caption())); });
}

void MainWindow::BindPushButton(const std::string& name, ui::PushCheckBox& model) {
    auto* button = static_cast<QPushButton*>(control(name));
    button->setText(Text(model.caption()));
    button->setCheckable(true);
    Watch(model.Changed, [button, &model] { button->setChecked(model.checked()); });
    // The model decides: the widget's own toggle is replaced by the model's value.
    connect(button, &QPushButton::clicked, this, [this, button, &model] {
        model.UserClick();
        button->setChecked(model.checked());
        CloseIfAsked();
    });
}

void MainWindow::BindOption(const std::string& name, ui::OptionButton& model) {
    auto* option = static_cast<QRadioButton*>(control(name));
    option->setText(Text(model.caption()));
    Watch(model.Changed, [option, &model] { option->setChecked(model.value()); });
    connect(option, &QRadioButton::toggled, this, [&model](bool checked) {
        if (checked) {
            model.SetValue(true);
        }
    });
}

void MainWindow::BindList() {
    auto* view = static_cast<QListView*>(control("List1"));
    view->setUniformItemSizes(true); // a hundred thousand entries lay out at once
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Like a plain list box: a long entry is cut at the right edge, with no scroll bar for it
    // and no "..." in its place.
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setTextElideMode(Qt::ElideNone);
    // A screen reader names the list by its frame's caption, the count of entries included.
    Watch(form_.Frame1.Changed,
          [this, view] { view->setAccessibleName(Text(form_.Frame1.caption())); });
    auto* model = new ListBoxModel(form_.List1, view);
    view->setModel(model);
    Watch(form_.List1.Changed, [model] { model->Follow(); });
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
    // By tab index; frames and labels take no focus, the option group comes last.
    QWidget* order[] = {control("List1"),  control("Check1"),  control("Text1"),  control("Check2"),
                        control("Check3"), control("Option1"), control("Option2")};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        setTabOrder(order[i], order[i + 1]);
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
    if (desktop_.QuitRequested() && !form_.running()) {
        close();
    }
}

} // namespace tarvel::qt
