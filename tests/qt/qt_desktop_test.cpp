#include "qt/qt_desktop.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace tarvel::qt {
namespace {

// Runs inspect on the popup menu once it is open.
void WhenMenuOpens(std::function<void(QMenu*)> inspect) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, inspect] {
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

// A run that waits for the disk hands the window its events, as a hand-over does.
TEST(QtDesktopTest, AWaitForTheDiskProcessesPendingEvents) {
    QtDesktop desktop;
    int fired = 0;
    QTimer::singleShot(0, qApp, [&fired] { ++fired; });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    desktop.KeepResponsive();
    EXPECT_EQ(1, fired);
    EXPECT_FALSE(desktop.QuitRequested());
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

} // namespace
} // namespace tarvel::qt
