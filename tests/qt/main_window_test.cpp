/*
 * Drives a real MainWindow with synthetic mouse, key and drag events, and checks both what its
 * widgets show and what the form behind it holds. Each test gets a fresh fixture: a temporary
 * folder with a source and an output folder, a form, and a window built on that form. Clicks that
 * bring up a dialog or a menu do not return until it is closed, so the code that answers it, or
 * that acts in the middle of a run, is queued on a timer before the click. Results are then read
 * after the click from captions, the list, the output files and the counts of live resources.
 */
#include "dialogs/dialog_platform.h"
#include "files/file_access.h"
#include "modal_answer.h"
#include "qt/main_window.h"
#include "qt/message_dialog.h"
#include "qt/qt_desktop.h"
#include "support/faulty_system_calls.h"
#include "support/temp_folder.h"
#include "ui/frm_main.h"
#include "ui/frm_main_layout.h"
#include "ui/input_entry.h"

#include <QAccessible>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace tarvel::qt {
namespace {

using testing::AnswerNextModal;
using testing::Exists;
using testing::ReadFile;
using testing::WriteFile;

// Calls answer with the next message box once it is up.
void AnswerNextMessage(std::function<void(MessageDialog*)> answer) {
    // Waits for any QDialog, not just a MessageDialog, so that a dialog of the wrong kind is
    // caught and reported as soon as it appears rather than being passed over until the wait runs
    // out.
    AnswerNextModal<QDialog>([answer = std::move(answer)](QDialog* dialog) {
        auto* box = dynamic_cast<MessageDialog*>(dialog);
        ASSERT_NE(nullptr, box) << "a dialog other than a message box came up";
        answer(box);
    });
}

// Tries each widget class in turn, since Qt keeps the visible text under a different property in
// each: a frame's title, a button's or label's text, a line edit's content. QAbstractButton covers
// both push and radio buttons. A widget of another class, or a null one, gives an empty string.
QString Caption(QWidget* widget) {
    if (auto* frame = qobject_cast<QGroupBox*>(widget)) {
        return frame->title();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        return button->text();
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        return label->text();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        return edit->text();
    }
    return {};
}

// Holds the whole chain from temporary folder to window, rebuilt for every test, so that no list
// entry, option or output file carries over from one test to the next.
class MainWindowTest : public ::testing::Test {
protected:
    // The body runs after all the members are built, so src_ and out_ are already set here, while
    // window_ and form_ came up before either folder existed.
    MainWindowTest() {
        std::filesystem::create_directory(src_);
        std::filesystem::create_directory(out_);
    }

    // The cast is unchecked, so name must be that of a control that really is a QPushButton.
    // Check1, Check2 and Check3 are, despite their names.
    QPushButton* Button(const char* name) {
        return static_cast<QPushButton*>(window_.control(name));
    }

    // Writes the file first and then lists it, as a run reads what the list names. The folder goes
    // in with its trailing slash and the name apart from it; the last argument matches the number
    // of names in every call in these tests.
    void AddFile(const std::string& name, const std::string& bytes) {
        WriteFile(src_ + "/" + name, bytes);
        form_.AddInputEntries(src_ + "/", {name}, 1);
    }

    // The order of these members matters: they are built from top to bottom and most take a
    // reference to, or a path from, one above. They are destroyed in reverse, so window_ goes
    // before the form_ and desktop_ it was built on.
    testing::TempFolder folder_;
    std::string src_ = folder_ / "src";
    std::string out_ = folder_ / "out";
    testing::FaultySystemCalls calls_;
    files::FileAccess files_{calls_};
    QtDesktop desktop_;
    dialogs::DialogPlatform dialog_platform_{desktop_};
    ui::FrmMain form_{ui::FormServices{desktop_, files_, dialog_platform_.services()}};
    // At 96 dots per inch a pixel is 1440 / 96 = 15 twips, which is the divisor the layout test
    // uses.
    MainWindow window_{form_, desktop_, 96.0};
};

TEST_F(MainWindowTest, EveryControlSitsWhereTheTwipsTablePutsIt) {
    for (const ui::ControlLayout& layout : ui::kFrmMainLayout) {
        const std::string name(layout.name);
        SCOPED_TRACE(name);
        QWidget* widget = window_.control(name);
        ASSERT_NE(nullptr, widget);
        // Whole-number division drops any remainder, so a left edge of 250 twips would be expected
        // at pixel 16, not 17. Geometry is relative to the parent, which is why the parent is
        // checked as well.
        EXPECT_EQ(QRect(layout.left / 15, layout.top / 15, layout.width / 15, layout.height / 15),
                  widget->geometry());
        // An empty container name in the table means that the control sits directly on the window.
        const QWidget* container =
            layout.container.empty() ? &window_ : window_.control(std::string(layout.container));
        EXPECT_EQ(container, widget->parentWidget());
        EXPECT_EQ(layout.bold, widget->font().bold());
        EXPECT_DOUBLE_EQ(8.25, widget->font().pointSizeF());
    }
}

// The ink of part of a widget as drawn (a frame's caption, a button's text): how much darker
// than mid grey each pixel is, summed, so that the lighter lines of a frame or a button weigh
// nothing and a wider stroke weighs more.
int Ink(QWidget* widget, const QRect& part) {
    // At a scale factor above 1 the grabbed image has more pixels than part has units, so the
    // loops below go by the image's own size.
    const QImage image = widget->grab(part).toImage();
    int ink = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // A black pixel adds 128, a grey of 100 adds 28, and a grey of 128 or lighter adds
            // nothing.
            ink += std::max(0, 128 - qGray(image.pixel(x, y)));
        }
    }
    return ink;
}

// Run at several scale factors too (QT_SCALE_FACTOR, see CMakeLists.txt), and by scripts/e2e.sh
// on a real X server: each bold caption is drawn with at least 1.5 times the ink of a regular
// twin of its control, beside it with the same text.
TEST_F(MainWindowTest, BoldCaptionsAreDrawnBold) {
    window_.show();
    for (const char* name : {"Frame1", "Frame2", "Option1", "Option2", "Check3"}) {
        SCOPED_TRACE(name);
        QWidget* bold = window_.control(name);
        ASSERT_TRUE(bold->font().bold());
        QWidget* regular = nullptr;
        QRect part = bold->rect();
        if (qobject_cast<QGroupBox*>(bold) != nullptr) {
            regular = new QGroupBox(Caption(bold), bold->parentWidget());
            // Cutting the part down to the caption's height also keeps out whatever stands inside
            // the frame, which the empty twin does not have.
            part.setHeight(QFontMetrics(bold->font()).height()); // the caption only
        } else if (auto* option = qobject_cast<QRadioButton*>(bold)) {
            auto* twin = new QRadioButton(Caption(bold), bold->parentWidget());
            twin->setChecked(option->isChecked());
            regular = twin;
            QStyleOptionButton style_option;
            style_option.initFrom(option);
            part = option->style()->subElementRect(QStyle::SE_RadioButtonContents, &style_option,
                                                   option); // the text, not the mark
        } else {
            regular = new QPushButton(Caption(bold), bold->parentWidget());
        }
        // A child inherits its parent's font, and the parent may itself be a bold frame, so the
        // twin is given the window's regular font outright.
        regular->setFont(window_.font());
        // With the same geometry, the one rectangle in part covers the same place in both widgets.
        regular->setGeometry(bold->geometry());
        regular->show();
        const int bold_ink = Ink(bold, part);
        const int regular_ink = Ink(regular, part);
        // A true bold face lays 1.8 to 2.2 times the ink of the regular one here; the bold Qt
        // makes from Tahoma's regular face, which reads as regular at scale factors 1.5 and 2,
        // lays 1.3 to 1.45 times it there.
        EXPECT_GT(bold_ink * 2, regular_ink * 3) << bold_ink << " against " << regular_ink;
        // The twin lies right over the control it copies, so it has to go before the next control
        // is drawn and measured.
        delete regular;
    }
}

// At a desktop's scale, places and sizes follow the screen's resolution: the twips table at 120,
// 144 and 192 dots per inch.
TEST_F(MainWindowTest, PlacesScaleWithTheScreensResolution) {
    for (const double dots_per_inch : {120.0, 144.0, 192.0}) {
        SCOPED_TRACE(dots_per_inch);
        // A second window on the same form takes its resolution as an argument, so the test does
        // not depend on the screen it runs on. A pixel is 12 twips at 120 dots per inch, 10 at 144
        // and 7.5 at 192.
        MainWindow scaled(form_, desktop_, dots_per_inch);
        EXPECT_EQ(QSize(ui::TwipsToPixels(ui::kClientWidthTwips, dots_per_inch),
                        ui::TwipsToPixels(ui::kClientHeightTwips, dots_per_inch)),
                  scaled.size());
        for (const ui::ControlLayout& layout : ui::kFrmMainLayout) {
            SCOPED_TRACE(std::string(layout.name));
            EXPECT_EQ(QRect(ui::TwipsToPixels(layout.left, dots_per_inch),
                            ui::TwipsToPixels(layout.top, dots_per_inch),
                            ui::TwipsToPixels(layout.width, dots_per_inch),
                            ui::TwipsToPixels(layout.height, dots_per_inch)),
                      scaled.control(std::string(layout.name))->geometry());
        }
    }
    // The checks above take their expected values from TwipsToPixels; this one is a literal and so
    // does not lean on that function.
    EXPECT_EQ(QSize(1094, 470), MainWindow(form_, desktop_, 192.0).size()); // twice 547 x 235
}

TEST_F(MainWindowTest, CaptionsAreExactlyTheFormsTexts) {
    // The texts are compared character by character, so the double spaces and the leading space of
    // the status line count. The [0] is the number of entries in a list that is still empty.
    const std::vector<std::pair<const char*, QString>> captions = {
        {"Frame1", "Input Files  [0]"},
        {"Check1", "Browse For Files"},
        {"Frame2", "Output Folder"},
        {"Text1", ""},
        {"Check2", "..."},
        {"Frame3", ""},
        {"Option1", "unix2dos (LF to CRLF)"},
        {"Option2", "dos2unix (CRLF to LF)"},
        {"Label3", ""},
        {"Label2",
         "This program will fix line-breaks in an ascii file.  Selecting unix2dos will replace "
         "any LineFeed or CarriageReturn with a CarriageReturn- LineFeed combination (if "
         "needed).  Selecting dos2unix will replace any CarriageReturn-LineFeed with just "
         "LineFeed.  Obviously, this program should not be used on binary files, which could "
         "contain these bytes."},
        {"Check3", "Start"},
        {"Label1", " Status:  Ready..."},
    };
    for (const auto& [name, caption] : captions) {
        SCOPED_TRACE(name);
        EXPECT_EQ(caption, Caption(window_.control(name)));
    }
    EXPECT_EQ("Tarvel", window_.windowTitle());
    EXPECT_TRUE(static_cast<QRadioButton*>(window_.control("Option1"))->isChecked());
    EXPECT_FALSE(static_cast<QRadioButton*>(window_.control("Option2"))->isChecked());
    EXPECT_TRUE(static_cast<QLineEdit*>(window_.control("Text1"))->isReadOnly());
    EXPECT_EQ(0, static_cast<QListView*>(window_.control("List1"))->model()->rowCount());
}

TEST_F(MainWindowTest, TheWindowHasAFixedClientAreaAndNoMaximizeButton) {
    EXPECT_EQ(QSize(547, 235), window_.size());
    // Equal minimum and maximum sizes are what keeps the user from resizing the window.
    EXPECT_EQ(window_.minimumSize(), window_.maximumSize());
    EXPECT_FALSE(window_.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(window_.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(window_.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    const QList<QSize> sizes = window_.windowIcon().availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(32, 32)));
    EXPECT_TRUE(sizes.contains(QSize(16, 16)));
}

// What a screen reader is told: each control's role and name.
TEST_F(MainWindowTest, EveryControlHasANameAndARoleThatSaysWhatItDoes) {
    // One entry makes the count in the caption 1, which shows that the accessible names follow the
    // caption as it changes. No file is written, as listing an entry does not need one.
    form_.AddInputEntries(src_, {"a.txt"}, 1);
    struct Case {
        const char* control;
        QAccessible::Role role;
        QString name;
    };
    // Several names differ from what is drawn: List1 takes its frame's caption, Text1 the title of
    // the frame about the output folder, Check2 says what its "..." stands for, Frame3 and Label3
    // have a name though their captions are empty, and Label1 loses its leading space.
    const Case cases[] = {
        {"Frame1", QAccessible::Grouping, "Input Files  [1]"},
        {"List1", QAccessible::List, "Input Files  [1]"},
        {"Check1", QAccessible::Button, "Browse For Files"},
        {"Frame2", QAccessible::Grouping, "Output Folder"},
        {"Text1", QAccessible::EditableText, "Output Folder"},
        {"Check2", QAccessible::Button, "Choose Output Folder"},
        {"Frame3", QAccessible::Grouping, "Direction"},
        {"Option1", QAccessible::RadioButton, "unix2dos (LF to CRLF)"},
        {"Option2", QAccessible::RadioButton, "dos2unix (CRLF to LF)"},
        {"Check3", QAccessible::Button, "Start"},
        {"Label1", QAccessible::StatusBar, "Status:  Ready..."},
        {"Label3", QAccessible::StaticText, "Description"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        QAccessibleInterface* face =
            QAccessible::queryAccessibleInterface(window_.control(c.control));
        ASSERT_NE(nullptr, face);
        EXPECT_EQ(c.role, face->role());
        EXPECT_EQ(c.name, face->text(QAccessible::Name));
    }
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&window_);
    EXPECT_EQ(QAccessible::Window, window->role());
    EXPECT_EQ("Tarvel", window->text(QAccessible::Name));
    EXPECT_EQ("...", Caption(window_.control("Check2"))); // the caption stays
    QAccessibleInterface* start = QAccessible::queryAccessibleInterface(Button("Check3"));
    // Other tests read isChecked() on this button, so the widget does hold a checked state; to a
    // screen reader it is still a plain button that is pressed, not one that is switched on and
    // off.
    EXPECT_FALSE(start->state().checkable);
    EXPECT_TRUE(start->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::pressAction()));
}

// A push-style button shows a screen reader that it is pressed while its work runs; the status
// line reads as its caption says.
TEST_F(MainWindowTest, AButtonIsPressedWhileItsWorkRuns) {
    AddFile("a.txt", "1\n");
    form_.Text1.SetText(out_);
    bool pressed_while_running = false;
    QString status_while_running;
    // Has to be queued before the click below, which returns only once the run is over and its
    // message is closed. The pressed state can therefore be seen only from in here.
    AnswerNextMessage([&](MessageDialog* box) {
        pressed_while_running =
            QAccessible::queryAccessibleInterface(Button("Check3"))->state().pressed;
        box->accept();
    });
    QAccessibleInterface* start = QAccessible::queryAccessibleInterface(Button("Check3"));
    EXPECT_FALSE(start->state().pressed);
    QTest::mouseClick(Button("Check3"), Qt::LeftButton);
    EXPECT_TRUE(pressed_while_running);
    EXPECT_FALSE(start->state().pressed);
    form_.Label1.SetCaption(" Status:  Re-writing file # 7...");
    EXPECT_EQ(
        "Status:  Re-writing file # 7...",
        QAccessible::queryAccessibleInterface(window_.control("Label1"))->text(QAccessible::Name));
}

TEST_F(MainWindowTest, TheTooltipAndCreditColoursAreSet) {
    for (const char* name : {"Label2", "Label3"}) {
        SCOPED_TRACE(name);
        // The label's colours are compared with the tooltip colours of its own palette rather than
        // with fixed values, as those vary with the desktop's theme.
        const QPalette palette = window_.control(name)->palette();
        EXPECT_EQ(palette.color(QPalette::ToolTipBase), palette.color(QPalette::Window));
        EXPECT_EQ(palette.color(QPalette::ToolTipText), palette.color(QPalette::WindowText));
        // Without this a child widget does not paint its own background, and the window colour set
        // in the palette would not show.
        EXPECT_TRUE(window_.control(name)->autoFillBackground());
    }
    for (const char* name : {"Label4", "Label5"}) {
        EXPECT_EQ(QColor(0, 0, 255), window_.control(name)->palette().color(QPalette::WindowText));
    }
}

TEST_F(MainWindowTest, TabGoesThroughTheControlsInTheFormsOrder) {
    window_.show();
    window_.activateWindow();
    window_.control("List1")->setFocus();
    std::vector<QString> order;
    QWidget* widget = window_.control("List1");
    // Collects six stops, starting with List1 itself, which is pushed before the first move.
    for (int i = 0; i < 6; ++i) {
        order.push_back(widget->objectName());
        // The focus chain is a ring of all the window's widgets, labels and frames included, so
        // those that cannot take the focus, those that are hidden and the window itself are
        // stepped over. The loop moves at least once, so a stop is never counted twice in a row.
        do {
            widget = widget->nextInFocusChain();
        } while (widget->focusPolicy() == Qt::NoFocus || !widget->isVisibleTo(&window_) ||
                 widget == &window_);
    }
    EXPECT_EQ((std::vector<QString>{"List1", "Check1", "Text1", "Check2", "Check3", "Option1"}),
              order);
}

TEST_F(MainWindowTest, TheListFollowsItsModel) {
    auto* list = static_cast<QListView*>(window_.control("List1"));
    // The entries go in as b.txt and then A.txt, so finding A.txt in row 0 below shows that the
    // list is sorted and not kept in the order of adding.
    form_.AddInputEntries("/b/", {"b.txt"}, 1);
    form_.AddInputEntries("/a/", {"A.txt"}, 1);
    const QAbstractItemModel* model = list->model();
    ASSERT_EQ(2, model->rowCount());
    EXPECT_EQ(QString::fromStdString(form_.List1.item(0)), model->index(0, 0).data().toString());
    EXPECT_TRUE(model->index(0, 0).data().toString().startsWith("A.txt"));
    // The path in full in the tooltip, and the entry cut at the list's edge rather than ended
    // with "...".
    EXPECT_EQ("/a/A.txt", model->index(0, 0).data(Qt::ToolTipRole).toString());
    EXPECT_EQ("A.txt, /a/A.txt", model->index(0, 0).data(Qt::AccessibleTextRole).toString());
    EXPECT_EQ(Qt::ElideNone, list->textElideMode());
    // Changes the form's list directly, not through the window, to show that the view's model
    // follows it without being told.
    form_.List1.Clear();
    EXPECT_EQ(0, model->rowCount());
}

TEST_F(MainWindowTest, StartRunsTheListAndShowsTheMessage) {
    AddFile("a.txt", "1\n2\n");
    AddFile("b.txt", "3\n");
    form_.Text1.SetText(out_);
    QString message;
    bool pressed_while_showing = false;
    // The box exists only while it is up, so its parts are checked in here, and the message text
    // is copied out for the checks after the click. A plain message has neither an icon nor a
    // details view, hence the two null pointers.
    AnswerNextMessage([&](MessageDialog* box) {
        message = box->text_label()->text();
        pressed_while_showing = Button("Check3")->isChecked();
        EXPECT_EQ("Tarvel", box->windowTitle());
        EXPECT_EQ(nullptr, box->icon_label());
        EXPECT_EQ(nullptr, box->details_view());
        box->ok_button()->click();
    });
    QTest::mouseClick(Button("Check3"), Qt::LeftButton);
    EXPECT_TRUE(message.startsWith("Done!  Duration:  ")) << message.toStdString();
    EXPECT_TRUE(pressed_while_showing);
    EXPECT_FALSE(Button("Check3")->isChecked());
    // Option1 is chosen from the start, so each LF becomes CRLF and the 4 bytes written above come
    // out as 6.
    EXPECT_EQ("1\r\n2\r\n", ReadFile(out_ + "/a.txt"));
    EXPECT_EQ("3\r\n", ReadFile(out_ + "/b.txt"));
    EXPECT_EQ(" Status:  Ready...", Caption(window_.control("Label1")));
}

TEST_F(MainWindowTest, TheOptionsChooseTheDirection) {
    // The line ends are mixed on purpose: dos2unix turns the CRLF after 1 into LF and leaves the
    // lone LF after 2 as it is, so the result is "1\n2\n".
    AddFile("a.txt", "1\r\n2\n");
    form_.Text1.SetText(out_);
    QTest::mouseClick(window_.control("Option2"), Qt::LeftButton);
    // The click lands on the widget, but the form's values are checked: both options must change,
    // as the two exclude each other.
    EXPECT_TRUE(form_.Option2.value());
    EXPECT_FALSE(form_.Option1.value());
    AnswerNextMessage([](MessageDialog* box) { box->accept(); });
    QTest::mouseClick(Button("Check3"), Qt::LeftButton);
    EXPECT_EQ("1\n2\n", ReadFile(out_ + "/a.txt"));
}

TEST_F(MainWindowTest, TheFolderButtonFillsTheOutputFolderThroughTheChooser) {
    auto* text1 = static_cast<QLineEdit*>(window_.control("Text1"));
    QString title;
    AnswerNextModal<QFileDialog>([&](QFileDialog* dialog) {
        title = dialog->windowTitle();
        EXPECT_EQ(QFileDialog::Directory, dialog->fileMode());
        EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
        // The chooser's folder itself: a selection of an entry would wait for the dialog's
        // model, which lists the folder on a thread of its own.
        dialog->setDirectory(QString::fromStdString(out_));
        // QFileDialog makes accept() protected while QDialog has it public. The call is virtual,
        // so the file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept(); // as the "Choose" button does
    });
    QTest::mouseClick(Button("Check2"), Qt::LeftButton);
    EXPECT_EQ("Select a Folder...", title);
    EXPECT_EQ(QString::fromStdString(out_), text1->text());
    EXPECT_FALSE(Button("Check2")->isChecked());

    AnswerNextModal<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    QTest::mouseClick(Button("Check2"), Qt::LeftButton);
    EXPECT_EQ(QString::fromStdString(out_), text1->text()); // a cancel keeps the folder
    EXPECT_FALSE(Button("Check2")->isChecked());
    // Read after one accepted and one cancelled chooser, so both ways out must have released every
    // memory block and ID list they took.
    EXPECT_EQ(0u, dialog_platform_.memory().live_blocks());
    EXPECT_EQ(0u, dialog_platform_.shell().live_id_lists());
}

TEST_F(MainWindowTest, BrowseForFilesListsTheFilesPickedInTheChooser) {
    // The files must exist before they are typed into the chooser, as its ExistingFiles mode does
    // not accept names it cannot find.
    WriteFile(src_ + "/a.txt", "a");
    WriteFile(src_ + "/b.txt", "b");
    QString title;
    AnswerNextModal<QFileDialog>([&](QFileDialog* dialog) {
        title = dialog->windowTitle();
        EXPECT_EQ(QFileDialog::ExistingFiles, dialog->fileMode());
        dialog->setDirectory(QString::fromStdString(src_));
        // This is the object name of the line edit inside Qt's own file dialog, so the test works
        // only with that dialog and not with a native one of the desktop.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(nullptr, name);
        // Several files are entered as quoted names with spaces between them, and Return then
        // accepts the dialog.
        name->setText(QStringLiteral("\"a.txt\" \"b.txt\""));
        QTest::keyClick(name, Qt::Key_Return);
    });
    QTest::mouseClick(Button("Check1"), Qt::LeftButton);
    EXPECT_EQ("Select a File...", title);
    EXPECT_EQ("Input Files  [2]", Caption(window_.control("Frame1")));
    ASSERT_EQ(2, form_.List1.count());
    EXPECT_EQ(ui::MakeInputEntry(src_ + "/", "a.txt"), form_.List1.item(0));
    EXPECT_FALSE(Button("Check1")->isChecked());

    AnswerNextModal<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    QTest::mouseClick(Button("Check1"), Qt::LeftButton);
    EXPECT_EQ("Input Files  [2]", Caption(window_.control("Frame1")));
    EXPECT_EQ(0u, dialog_platform_.memory().live_blocks());
}

// "*.*" is every file, as on Windows: a name without a dot is listed and can be clicked.
TEST_F(MainWindowTest, TheChooserListsFilesWithoutADot) {
    for (const char* name : {"a.txt", "Makefile", "README"}) {
        WriteFile(src_ + "/" + name, name);
    }
    QStringList shown;
    AnswerNextModal<QFileDialog>([&](QFileDialog* dialog) {
        dialog->setDirectory(QString::fromStdString(src_));
        auto* model = dialog->findChild<QFileSystemModel*>();
        auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
        ASSERT_NE(nullptr, model);
        ASSERT_NE(nullptr, view);
        const QModelIndex folder = model->index(QString::fromStdString(src_));
        // The model reads the folder in a thread of its own.
        EXPECT_TRUE(QTest::qWaitFor([&] { return model->rowCount(folder) == 3; }, 30'000));
        for (int row = 0; row < model->rowCount(folder); ++row) {
            shown.push_back(model->index(row, 0, folder).data().toString());
        }
        // The view shows the files through a proxy model, and an index of the file system model
        // means nothing to it. The row is therefore looked up again by its text among the proxy's
        // own indexes.
        auto* proxy = view->model();
        QModelIndex makefile;
        for (int row = 0; row < proxy->rowCount(view->rootIndex()); ++row) {
            const QModelIndex index = proxy->index(row, 0, view->rootIndex());
            if (index.data().toString() == QStringLiteral("Makefile")) {
                makefile = index;
            }
        }
        ASSERT_TRUE(makefile.isValid());
        // The click selects the entry at the place where the view draws it, and Return then
        // accepts the chooser with that selection.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(makefile).center());
        QTest::keyClick(view, Qt::Key_Return);
    });
    QTest::mouseClick(Button("Check1"), Qt::LeftButton);
    // The folder's order is not relied on. This sort is case-sensitive, so the capitals of
    // Makefile and README come before a.txt.
    shown.sort();
    EXPECT_EQ((QStringList{"Makefile", "README", "a.txt"}), shown);
    ASSERT_EQ(1, form_.List1.count());
    EXPECT_EQ(ui::MakeInputEntry(src_ + "/", "Makefile"), form_.List1.item(0));
}

// A synthetic drag of urls over List1's viewport, as a file manager sends it.
struct FileDrag {
    explicit FileDrag(const std::vector<std::string>& paths) {
        QList<QUrl> urls;
        for (const std::string& path : paths) {
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
        }
        data.setUrls(urls);
    }
    // Whether the list takes the drag as it enters, and as a copy.
    bool Enter(QWidget* viewport) {
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction | Qt::MoveAction, &data,
                              Qt::LeftButton, Qt::NoModifier);
        // Sends the event straight to the viewport, with no drag manager in between, so a drop can
        // be tried even where the drag was refused.
        QApplication::sendEvent(viewport, &enter);
        return enter.isAccepted() && enter.dropAction() == Qt::CopyAction;
    }
    // Whether the list takes the drop, and as a copy, though a move is proposed. Qt hands a drop
    // only to the widget that took the drag as it entered.
    bool Drop(QWidget* viewport) {
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                        Qt::ShiftModifier); // Shift proposes a move
        QApplication::sendEvent(viewport, &drop);
        return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
    }
    // The events hold a pointer to this and no copy, so the FileDrag must outlive each event it
    // sends. A test may also put other URLs in it.
    QMimeData data;
};

TEST_F(MainWindowTest, FilesDroppedOnTheListAreListedAndAFolderStandsForItsFiles) {
    WriteFile(src_ + "/b.txt", "b");
    WriteFile(src_ + "/a.txt", "a");
    const std::string tree = folder_ / "tree";
    std::filesystem::create_directories(tree + "/sub");
    std::filesystem::create_directories(tree + "/.git");
    WriteFile(tree + "/top.txt", "t\n");
    WriteFile(tree + "/sub/deep.txt", "d\n");
    WriteFile(tree + "/.git/config", "g\n");
    // If the walk followed this link, deep.txt would be listed a second time; the count of 4 below
    // shows that it does not, and that .git is skipped as well.
    std::filesystem::create_directory_symlink("sub", tree + "/link-to-sub");
    QWidget* viewport = static_cast<QListView*>(window_.control("List1"))->viewport();
    FileDrag drag({src_ + "/b.txt", tree, src_ + "/a.txt"});
    EXPECT_TRUE(viewport->acceptDrops());
    EXPECT_TRUE(drag.Enter(viewport));
    EXPECT_TRUE(drag.Drop(viewport));
    // The files at once; the folder's files from the loop's next turns, walked meanwhile.
    EXPECT_EQ("Input Files  [2]", Caption(window_.control("Frame1")));
    EXPECT_TRUE(form_.adding_folders());
    // Each pass sleeps until an event arrives instead of spinning, and the loop ends once the form
    // has no folder left to add.
    while (form_.adding_folders()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    EXPECT_EQ("Input Files  [4]", Caption(window_.control("Frame1")));
    // The two dropped files and the two found in the tree make four. A file from a dropped folder
    // keeps its path from that folder's parent, such as "tree/sub/deep.txt", which is why the run
    // below writes it to out/tree/sub.
    EXPECT_EQ((std::vector<std::string>{ui::MakeInputEntry(src_ + "/", "a.txt"),
                                        ui::MakeInputEntry(src_ + "/", "b.txt"),
                                        ui::MakeInputEntry(folder_ / "", "tree/sub/deep.txt"),
                                        ui::MakeInputEntry(folder_ / "", "tree/top.txt")}),
              form_.List1.items());
    EXPECT_EQ(4, static_cast<QListView*>(window_.control("List1"))->model()->rowCount());

    // "Start" copies the folder's files to their paths under the output folder.
    form_.Text1.SetText(out_);
    AnswerNextMessage([](MessageDialog* box) { box->accept(); });
    QTest::mouseClick(Button("Check3"), Qt::LeftButton);
    EXPECT_EQ("t\r\n", ReadFile(out_ + "/tree/top.txt"));
    EXPECT_EQ("d\r\n", ReadFile(out_ + "/tree/sub/deep.txt"));
    EXPECT_FALSE(Exists(out_ + "/tree/.git"));
}

TEST_F(MainWindowTest, ADragWithoutLocalFilesIsRefused) {
    QWidget* viewport = static_cast<QListView*>(window_.control("List1"))->viewport();
    // The text is the path of a file, but text alone carries no URL, so it does not count as a
    // file.
    QMimeData text;
    text.setText(QString::fromStdString(src_ + "/a.txt"));
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    EXPECT_FALSE(enter.isAccepted());

    FileDrag remote({});
    remote.data.setUrls({QUrl(QStringLiteral("https://example.org/a.txt"))});
    EXPECT_FALSE(remote.Enter(viewport));
    // The drop is sent although the drag was refused, so the drop itself must turn down URLs that
    // are not local.
    EXPECT_FALSE(remote.Drop(viewport));
    EXPECT_EQ(0, form_.List1.count());
}

TEST_F(MainWindowTest, ARightClickOnTheListOffersClearListInBold) {
    form_.AddInputEntries(src_, {"a.txt", "b.txt"}, 2);
    window_.show();
    auto* view = static_cast<QListView*>(window_.control("List1"));
    QString item_text;
    bool bold = false;
    bool is_default = false;
    // A menu is a popup and not a modal widget, so AnswerNextModal would not find it; this timer
    // polls for the active popup instead. It has to run before the right click, as the menu is
    // open only within that click.
    auto* poll = new QTimer(&window_);
    QObject::connect(poll, &QTimer::timeout, poll, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr || menu->actions().isEmpty()) {
            return;
        }
        // Stopped before the click on the entry, so that no further tick acts on the same menu.
        poll->stop();
        QAction* action = menu->actions().front();
        item_text = action->text();
        bold = action->font().bold();
        is_default = menu->defaultAction() == action;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    });
    poll->start(10);
    // Below the last entry: any place over the list counts.
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, QPoint(20, 150));
    EXPECT_EQ("Clear List", item_text);
    EXPECT_TRUE(bold);
    EXPECT_TRUE(is_default);
    EXPECT_EQ("Input Files  [0]", Caption(window_.control("Frame1")));
    EXPECT_EQ(0, view->model()->rowCount());
    EXPECT_EQ(0u, form_.menus().live_menus());
}

// The Menu key and Shift+F10 open the same menu at the current item; Escape leaves the list.
TEST_F(MainWindowTest, TheMenuKeyAndShiftF10OfferClearListAtTheCurrentItem) {
    window_.show();
    auto* view = static_cast<QListView*>(window_.control("List1"));
    struct Case {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool choose;
    };
    const Case cases[] = {
        {"Menu, dismissed", Qt::Key_Menu, Qt::NoModifier, false},
        {"Shift+F10, chosen", Qt::Key_F10, Qt::ShiftModifier, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        form_.AddInputEntries(src_, {"a.txt", "b.txt", "c.txt"}, 3);
        view->setFocus();
        view->setCurrentIndex(view->model()->index(1, 0));
        const QRect row = view->visualRect(view->currentIndex());
        // The menu should open at the left edge of the current row, halfway down it. The point is
        // turned into screen coordinates because a menu's pos() is given in those.
        const QPoint item = view->viewport()->mapToGlobal(QPoint(row.left(), row.center().y()));
        QPoint opened_at;
        int menus = 0;
        auto* poll = new QTimer(&window_);
        QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr || menu->actions().isEmpty()) {
                return;
            }
            poll->stop();
            // Each case makes its own timer, and deleteLater() lets this one finish its own
            // timeout before it goes.
            poll->deleteLater();
            ++menus;
            opened_at = menu->pos();
            EXPECT_EQ("Clear List", menu->actions().front()->text());
            if (c.choose) {
                QTest::mouseClick(menu, Qt::LeftButton, {},
                                  menu->actionGeometry(menu->actions().front()).center());
            } else {
                QTest::keyClick(menu, Qt::Key_Escape);
            }
        });
        poll->start(10);
        QTest::keyClick(view, c.key, c.modifiers);
        // Exactly one menu must have been seen: 0 would mean that the key opened nothing.
        EXPECT_EQ(1, menus);
        EXPECT_EQ(item, opened_at);
        // Escape keeps the three entries, while the chosen entry empties the list, including what
        // the dismissed case left in it.
        EXPECT_EQ(c.choose ? 0 : 3, form_.List1.count());
    }
    // An empty list offers nothing.
    QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(nullptr, QApplication::activePopupWidget());
    EXPECT_EQ(0u, form_.menus().live_menus());
}

// A file long enough that the run hands over many times.
constexpr std::size_t kLongFile = 40'000'000;

TEST_F(MainWindowTest, ASecondClickOnStartDuringTheRunStartsNothing) {
    AddFile("a.txt", std::string(kLongFile, '\n'));
    AddFile("b.txt", "x\n");
    form_.Text1.SetText(out_);
    int messages = 0;
    bool still_pressed = false;
    // A timer of 0 ms fires at the next turn of the event loop, and that comes inside the click
    // below, when the run hands over. This is how the second click lands in the middle of the run.
    QTimer::singleShot(0, &window_, [&] {
        QTest::mouseClick(Button("Check3"), Qt::LeftButton);
        // Checks running() as well, so the test fails if the timer fired only after the run had
        // ended.
        still_pressed = Button("Check3")->isChecked() && form_.running();
        AnswerNextMessage([&](MessageDialog* box) {
            ++messages;
            box->accept();
        });
    });
    QTest::mouseClick(Button("Check3"), Qt::LeftButton);
    EXPECT_TRUE(still_pressed);
    EXPECT_EQ(1, messages);
    EXPECT_FALSE(Button("Check3")->isChecked());
    // The second file is converted too, so the click in the middle did not cut the run short.
    EXPECT_EQ("x\r\n", ReadFile(out_ + "/b.txt"));
}

TEST_F(MainWindowTest, DuringARunADragIsRefusedAndADropAddsNothing) {
    AddFile("a.txt", std::string(kLongFile, '\n'));
    WriteFile(src_ + "/b.txt", "b");
    form_.Text1.SetText(out_);
    QWidget* viewport = static_cast<QListView*>(window_.control("List1"))->viewport();
    FileDrag drag({src_ + "/b.txt"});
    // Both start as true, the opposite of what is expected, so the test cannot pass if the timer's
    // code never ran; ran starts as false for the same reason.
    bool entered = true;
    bool dropped = true;
    bool ran = false;
    QTimer::singleShot(0, &window_, [&] {
        ran = form_.running();
        entered = drag.Enter(viewport);
        dropped = drag.Drop(viewport);
        AnswerNextMessage([](MessageDialog* box) { box->accept(); });
    });
    QTest::mouseClick(Button("Check3"), Qt::LeftButton);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(entered);
    EXPECT_FALSE(dropped);
    EXPECT_EQ(1, form_.List1.count());
    EXPECT_EQ("Input Files  [1]", Caption(window_.control("Frame1")));
    EXPECT_FALSE(Exists(out_ + "/b.txt"));
    // The refusal must end with the run, so the same drag that was turned down above is accepted
    // now.
    EXPECT_TRUE(drag.Enter(viewport)); // after the run it is taken again
}

TEST_F(MainWindowTest, ClosingDuringTheRunStopsItAndRemovesTheIncompleteOutput) {
    AddFile("a.txt", std::string(kLongFile, '\n'));
    AddFile("b.txt", "x\n");
    form_.Text1.SetText(out_);
    window_.show();
    bool closed_at_once = true;
    // close() returns false when the window does not close there and then. The window puts the
    // closing off until the run has stopped, and is hidden by the time the click returns.
    QTimer::singleShot(0, &window_, [&] { closed_at_once = window_.close(); });
    // No answer to a message is queued here: a run stopped by closing must end without one, or its
    // box would hold up this click.
    QTest::mouseClick(Button("Check3"), Qt::LeftButton);
    EXPECT_FALSE(closed_at_once); // the run was still going
    EXPECT_FALSE(window_.isVisible());
    EXPECT_FALSE(form_.running());
    // The first file's output was already begun and must be removed; the second file must not be
    // started at all.
    EXPECT_FALSE(Exists(out_ + "/a.txt"));
    EXPECT_FALSE(Exists(out_ + "/b.txt"));
}

} // namespace
} // namespace tarvel::qt
