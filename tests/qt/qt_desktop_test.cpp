#include "qt/qt_desktop.h"

#include "modal_answer.h"
#include "qt/message_dialog.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace tarvel::qt {
namespace {

// Runs inspect on the popup menu once it is open.
void WhenMenuOpens(std::function<void(QMenu*)> inspect) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, inspect = std::move(inspect)] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            poll->stop();
            poll->deleteLater();
            inspect(menu);
        }
    });
    poll->start(10);
}

platform::PopupMenuRequest Menu() {
    platform::PopupMenuRequest request;
    request.x = 40;
    request.y = 50;
    request.items = {{1, "Plain", false, false, false, false, false, false},
                     {2, "", true, false, false, false, false, false},
                     {3, "Grayed", false, true, false, false, false, false},
                     {4, "Disabled", false, false, true, false, false, false},
                     {5, "Checked", false, false, false, true, false, false},
                     {6, "Radio", false, false, false, false, true, false},
                     {7, "Default", false, false, false, false, false, true}};
    return request;
}

// A run that waits for the disk, and a run that hands over, give the window its pending events
// once the throttle's few milliseconds have passed since events were last processed; at the same
// instant again they cost a look at the clock and process nothing.
TEST(QtDesktopTest, WaitsAndHandOversProcessPendingEventsOnceTheThrottleLetsThem) {
    struct Case {
        const char* name;
        std::function<void(QtDesktop&)> call;
    };
    const Case cases[] = {
        {"a wait for the disk", [](QtDesktop& desktop) { desktop.KeepResponsive(); }},
        // A hand-over looks at the clock only now and then: a run's worth of them is given.
        {"hand-overs",
         [](QtDesktop& desktop) {
             for (int i = 0; i < 1000; ++i) {
                 desktop.ProcessPendingEvents();
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::int64_t now_ms = 1'000'000;
        QtDesktop desktop([&now_ms] { return now_ms; });
        int fired = 0;
        QTimer::singleShot(0, qApp, [&fired] { ++fired; });
        c.call(desktop);
        EXPECT_EQ(0, fired) << "events processed before the throttle's interval passed";
        now_ms += 1000;
        c.call(desktop);
        EXPECT_EQ(1, fired);
        EXPECT_FALSE(desktop.QuitRequested());
        QCoreApplication::processEvents(); // nothing of this case is left for the next
    }
}

// A worker hands its results to the window this way: each task runs on the loop's thread, in
// the order posted, and a task that posts the next lets the events that wait meanwhile go first.
TEST(QtDesktopTest, PostedTasksRunOnTheLoopsThreadInOrderWithEventsBetweenAChain) {
    QtDesktop desktop;
    const std::thread::id loop_thread = std::this_thread::get_id();
    std::vector<int> order;
    bool every_task_on_the_loop = true;
    std::thread poster([&] {
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(desktop.Post([&, i] {
                every_task_on_the_loop &= std::this_thread::get_id() == loop_thread;
                order.push_back(i);
            }));
        }
    });
    poster.join();
    // A chain: the first task posts the second; an event posted between them comes first.
    QObject receiver;
    desktop.Post([&] {
        order.push_back(10);
        QMetaObject::invokeMethod(
            &receiver, [&] { order.push_back(20); }, Qt::QueuedConnection);
        desktop.Post([&] { order.push_back(11); });
    });
    while (order.size() < 6) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    EXPECT_TRUE(every_task_on_the_loop);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 10, 20, 11}), order);
}

TEST(QtDesktopTest, APopupMenuDrawsEveryStateAndEitherButtonChooses) {
    QtDesktop desktop;
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        SCOPED_TRACE(button == Qt::LeftButton ? "left" : "right");
        WhenMenuOpens([button](QMenu* menu) {
            const QList<QAction*> actions = menu->actions();
            ASSERT_EQ(7, actions.size());
            EXPECT_TRUE(actions[1]->isSeparator());
            EXPECT_FALSE(actions[2]->isEnabled());
            EXPECT_FALSE(actions[3]->isEnabled());
            EXPECT_TRUE(actions[4]->isChecked());
            EXPECT_TRUE(actions[5]->isChecked());
            ASSERT_NE(nullptr, actions[5]->actionGroup());
            EXPECT_TRUE(actions[5]->actionGroup()->isExclusive());
            EXPECT_EQ(actions[6], menu->defaultAction());
            EXPECT_TRUE(actions[6]->font().bold());
            EXPECT_EQ(QPoint(40, 50), menu->pos());
            QTest::mouseClick(menu, button, {}, menu->actionGeometry(actions[6]).center());
        });
        EXPECT_EQ(7u, desktop.ShowPopupMenu(Menu()));
    }
}

TEST(QtDesktopTest, ADismissedMenuAnswersZero) {
    QtDesktop desktop;
    WhenMenuOpens([](QMenu* menu) { QTest::keyClick(menu, Qt::Key_Escape); });
    EXPECT_EQ(0u, desktop.ShowPopupMenu(Menu()));
}

// A box that lists many files stays within the screen: the list scrolls, its text can be copied,
// and the OK button closes it.
TEST(QtDesktopTest, AMessageWithManyFilesFitsOnTheScreen) {
    QtDesktop desktop;
    platform::Message message{"Done!  Duration:  14:02:07 - 14:02:09\n0 converted, 60 failed",
                              "60 files were not converted:\nIn /src/:", true};
    for (int i = 0; i < 60; ++i) {
        message.details += "\n  f" + std::to_string(i) + ".txt: cannot open: No such file";
    }
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    bool answered = false;
    testing::AnswerNextModal<QDialog>([&](QDialog* dialog) {
        auto* box = dynamic_cast<MessageDialog*>(dialog);
        ASSERT_NE(nullptr, box);
        answered = true;
        EXPECT_LE(box->frameGeometry().height(), available.height());
        EXPECT_TRUE(
            available.contains(box->ok_button()->mapToGlobal(box->ok_button()->rect().center())));
        EXPECT_EQ(QString::fromStdString(message.text), box->text_label()->text());
        ASSERT_NE(nullptr, box->icon_label());
        QPlainTextEdit* details = box->details_view();
        ASSERT_NE(nullptr, details);
        EXPECT_EQ(QString::fromStdString(message.details), details->toPlainText());
        EXPECT_TRUE(details->isReadOnly());
        EXPECT_TRUE(details->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        EXPECT_TRUE(details->verticalScrollBar()->isVisible());
        QTest::mouseClick(box->ok_button(), Qt::LeftButton);
    });
    desktop.MessageBox(message);
    EXPECT_TRUE(answered);
}

// A short list is shown whole, and a box of all converted files has no icon and no list.
TEST(QtDesktopTest, AShortMessageShowsEverythingAtOnce) {
    QtDesktop desktop;
    for (const bool with_details : {true, false}) {
        SCOPED_TRACE(with_details ? "two files" : "none");
        platform::Message message{"Done!  Duration:  14:02:07 - 14:02:09\n2 converted, 0 failed",
                                  "", false};
        if (with_details) {
            message.details = "2 files look binary (contain NUL bytes); converted anyway:\n"
                              "In /src/:\n  a.bin\n  b.bin";
        }
        testing::AnswerNextModal<QDialog>([&](QDialog* dialog) {
            auto* box = dynamic_cast<MessageDialog*>(dialog);
            ASSERT_NE(nullptr, box);
            EXPECT_EQ(nullptr, box->icon_label());
            EXPECT_EQ(with_details, box->details_view() != nullptr);
            if (box->details_view() != nullptr) {
                EXPECT_FALSE(box->details_view()->verticalScrollBar()->isVisible());
            }
            box->ok_button()->click();
        });
        desktop.MessageBox(message);
    }
}

} // namespace
} // namespace tarvel::qt
