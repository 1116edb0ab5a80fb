// GoogleTest for the window: the application object must exist before any widget, and the
// process has a home of its own, where Qt's file dialog keeps its settings.

#include "qt/accessibility.h"
#include "qt/fonts.h"
#include "support/private_home.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const tarvel::testing::PrivateHome home;
    QApplication application(argc, argv);
    tarvel::qt::LoadTahoma();
    tarvel::qt::InstallAccessibility();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
