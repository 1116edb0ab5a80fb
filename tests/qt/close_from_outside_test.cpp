#include "qt/close_from_outside.h"

#include "dialogs/dialog_platform.h"
#include "files/file_access.h"
#include "modal_answer.h"
#include "qt/main_window.h"
#include "qt/qt_desktop.h"
#include "support/faulty_system_calls.h"
#include "support/temp_folder.h"
#include "ui/frm_main.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>

namespace tarvel::qt {
namespace {

using testing::AnswerNextModal;
using testing::Exists;
using testing::WriteFile;

// A file long enough that the run hands over many times.
constexpr std::size_t kLongFile = 40'000'000;
// How long a raised signal may take to reach the window; only a bound against hanging, far
// beyond what a loaded machine takes.
constexpr int kSignalArrives_ms = 30'000;

// Each test raises one of the signals that ask the program to end, in this process, with the
// window watching them as the program's does.
class CloseOnEndSignalsTest : public ::testing::TestWithParam<int> {
protected:
    CloseOnEndSignalsTest() {
        std::filesystem::create_directory(src_);
        std::filesystem::create_directory(out_);
        window_.show();
    }

    void AddFile(const std::string& name, const std::string& bytes) {
        WriteFile(src_ + "/" + name, bytes);
        form_.AddInputEntries(src_ + "/", {name}, 1);
    }

    QPushButton* Button(const char* name) {
        return static_cast<QPushButton*>(window_.control(name));
    }

    testing::TempFolder folder_;
    std::string src_ = folder_ / "src";
    std::string out_ = folder_ / "out";
    testing::FaultySystemCalls calls_;
    files::FileAccess files_{calls_};
    // Each look at the clock finds the hand-over throttle's interval passed: a run hands the
    // window its events at its first hand-over, however fast the machine converts.
    std::int64_t clock_ms_ = 0;
    QtDesktop desktop_{[this] { return clock_ms_ += 1000; }};
    dialogs::DialogPlatform dialog_platform_{desktop_};
    ui::FrmMain form_{ui::FormServices{desktop_, files_, dialog_platform_.services()}};
    MainWindow window_{form_, desktop_, 96.0};
    std::unique_ptr<SignalNotifier> end_signals_ = CloseOnEndSignals(window_);
};

TEST_P(CloseOnEndSignalsTest, AtRestTheWindowCloses) {
    ASSERT_TRUE(end_signals_->watching());
    ASSERT_EQ(0, raise(GetParam()));
    EXPECT_TRUE(QTest::qWaitFor([this] { return !window_.isVisible(); }, kSignalArrives_ms));
}

TEST_P(CloseOnEndSignalsTest, DuringARunItStopsTheRunRemovesTheUnfinishedOutputAndCloses) {
    AddFile("a.txt", std::string(kLongFile, '\n'));
    AddFile("b.txt", "x\n");
    form_.Text1.SetText(out_);
    bool raised_during_run = false;
    QTimer::singleShot(0, &window_, [&] {
        raised_during_run = form_.running();
        raise(GetParam());
    });
    QTest::mouseClick(Button("Check3"), Qt::LeftButton);
    EXPECT_TRUE(raised_during_run);
    EXPECT_FALSE(form_.running());
    EXPECT_FALSE(window_.isVisible());
    EXPECT_FALSE(Exists(out_ + "/a.txt"));
    EXPECT_FALSE(Exists(out_ + "/b.txt"));
    EXPECT_TRUE(form_.last_run().stopped);
}

// A dialog runs an event loop of its own; the signal must not wait behind it for a person.
TEST_P(CloseOnEndSignalsTest, AnOpenDialogIsDismissedAndTheWindowCloses) {
    form_.Text1.SetText(out_);
    bool dialog_was_open = false;
    AnswerNextModal<QFileDialog>([&](QFileDialog*) {
        dialog_was_open = true;
        raise(GetParam());
    });
    // Should the signal not dismiss it, the test fails instead of waiting for ever.
    QTimer::singleShot(kSignalArrives_ms, &window_, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ADD_FAILURE() << "the dialog stayed open after the signal";
            dialog->reject();
        }
    });
    QTest::mouseClick(Button("Check2"), Qt::LeftButton);
    EXPECT_TRUE(dialog_was_open);
    EXPECT_EQ(nullptr, QApplication::activeModalWidget());
    EXPECT_EQ(QString::fromStdString(out_),
              static_cast<QLineEdit*>(window_.control("Text1"))->text()); // nothing chosen
    EXPECT_TRUE(QTest::qWaitFor([this] { return !window_.isVisible(); }, kSignalArrives_ms));
}

TEST_P(CloseOnEndSignalsTest, AnOpenMenuIsDismissedAndTheWindowCloses) {
    form_.AddInputEntries(src_, {"a.txt"}, 1);
    bool menu_was_open = false;
    auto* poll = new QTimer(&window_);
    QObject::connect(poll, &QTimer::timeout, poll, [&] {
        if (QApplication::activePopupWidget() == nullptr) {
            return;
        }
        poll->stop();
        menu_was_open = true;
        raise(GetParam());
    });
    poll->start(10);
    // Should the signal not dismiss it, the test fails instead of waiting for ever.
    QTimer::singleShot(kSignalArrives_ms, &window_, [] {
        if (QWidget* menu = QApplication::activePopupWidget()) {
            ADD_FAILURE() << "the menu stayed open after the signal";
            menu->close();
        }
    });
    auto* view = static_cast<QListView*>(window_.control("List1"));
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, QPoint(20, 20));
    EXPECT_TRUE(menu_was_open);
    EXPECT_EQ(nullptr, QApplication::activePopupWidget());
    EXPECT_EQ(1, form_.List1.count()); // nothing chosen
    EXPECT_TRUE(QTest::qWaitFor([this] { return !window_.isVisible(); }, kSignalArrives_ms));
}

INSTANTIATE_TEST_SUITE_P(EndSignals, CloseOnEndSignalsTest,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& row) {
                             return std::string(sigabbrev_np(row.param));
                         });

// Once the window stops watching, a signal does again what it did before.
TEST(CloseOnEndSignalsLifetimeTest, AfterwardsTheSignalsHaveTheirFormerActions) {
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sigabbrev_np(number));
        struct sigaction before {};
        ASSERT_EQ(0, sigaction(number, nullptr, &before));
        {
            QWidget window;
            const auto end_signals = CloseOnEndSignals(window);
            struct sigaction during {};
            ASSERT_EQ(0, sigaction(number, nullptr, &during));
            EXPECT_NE(before.sa_handler, during.sa_handler);
        }
        struct sigaction after {};
        ASSERT_EQ(0, sigaction(number, nullptr, &after));
        EXPECT_EQ(before.sa_handler, after.sa_handler);
    }
}

// A signal ignored when the window started (nohup's SIGHUP) stays ignored while it watches the
// others, as batch mode keeps it.
TEST(CloseOnEndSignalsLifetimeTest, ASignalIgnoredAtStartStaysIgnored) {
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sigabbrev_np(number));
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        struct sigaction before {};
        ASSERT_EQ(0, sigaction(number, &ignore, &before));
        {
            QWidget window;
            const auto end_signals = CloseOnEndSignals(window);
            struct sigaction during {};
            ASSERT_EQ(0, sigaction(number, nullptr, &during));
            EXPECT_EQ(SIG_IGN, during.sa_handler);
        }
        struct sigaction after {};
        ASSERT_EQ(0, sigaction(number, &before, &after));
        EXPECT_EQ(SIG_IGN, after.sa_handler);
    }
}

} // namespace
} // namespace tarvel::qt
