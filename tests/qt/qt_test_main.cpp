// GoogleTest for the window: the application object must exist before any widget.

#include "qt/accessibility.h"
#include "qt/fonts.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt wants a private runtime folder; a fresh one keeps it from warning. Every test runs as
    // a process of its own, so the folder goes again at the end.
    static char runtime[] = "/tmp/tarvel-runtime-XXXXXX";
    bool made_runtime = false;
    if (std::getenv("XDG_RUNTIME_DIR") == nullptr && mkdtemp(runtime) != nullptr) {
        setenv("XDG_RUNTIME_DIR", runtime, 1);
        made_runtime = true;
    }
    int result = 0;
    {
        QApplication application(argc, argv);
        tarvel::qt::LoadTahoma();
        tarvel::qt::InstallAccessibility();
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    if (made_runtime) {
        std::error_code ignored;
        std::filesystem::remove_all(runtime, ignored);
    }
    return result;
}
