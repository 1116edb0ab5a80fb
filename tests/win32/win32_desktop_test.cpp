// Tasks posted to the Win32 desktop: they run on the window's thread in the order posted, woken
// by the window's private message, and none runs once the window is gone. The window is a
// message-only one, so no display is needed.

#include "win32/win32_desktop.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tarvel::win32 {
namespace {

LRESULT CALLBACK TaskWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == Win32Desktop::kRunPostedMessage) {
        reinterpret_cast<Win32Desktop*>(GetWindowLongPtrW(window, GWLP_USERDATA))->RunPosted();
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

class Win32DesktopPostTest : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof(window_class);
        window_class.lpfnWndProc = &TaskWindowProc;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = L"TarvelPostTest";
        RegisterClassExW(&window_class);
        window_ = CreateWindowExW(0, L"TarvelPostTest", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(nullptr, window_);
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&desktop_));
        desktop_.SetMainWindow(window_);
    }
    void TearDown() override {
        desktop_.SetMainWindow(nullptr);
        if (window_ != nullptr) {
            DestroyWindow(window_);
        }
    }

    // Every message waiting now, and those the tasks post meanwhile.
    static void Pump() {
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) != 0) {
            DispatchMessageW(&msg);
        }
    }

    Win32Desktop desktop_;
    HWND window_ = nullptr;
};

TEST_F(Win32DesktopPostTest, TasksFromAnyThreadRunOnTheWindowsThreadInTheOrderPosted) {
    std::vector<int> ran;
    const std::thread::id window_thread = std::this_thread::get_id();
    bool on_window_thread = true;
    auto task = [&](int number) {
        return [&, number] {
            on_window_thread = on_window_thread && std::this_thread::get_id() == window_thread;
            ran.push_back(number);
        };
    };
    std::thread poster([&] {
        for (int number = 1; number <= 3; ++number) {
            EXPECT_TRUE(desktop_.Post(task(number)));
        }
    });
    poster.join();
    EXPECT_TRUE(desktop_.Post([&] {
        ran.push_back(4);
        // Posted by a task: it waits for the next wake-up rather than running within this one.
        EXPECT_TRUE(desktop_.Post(task(6)));
        ran.push_back(5);
    }));
    EXPECT_TRUE(ran.empty()) << "a task ran before the loop's turn";
    Pump();
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6}), ran);
    EXPECT_TRUE(on_window_thread);
}

TEST_F(Win32DesktopPostTest, NothingRunsOnceTheWindowIsGone) {
    int ran = 0;
    EXPECT_TRUE(desktop_.Post([&] { ++ran; }));
    // As the main window does when it is destroyed, before its wake-up is handled.
    desktop_.SetMainWindow(nullptr);
    DestroyWindow(window_);
    window_ = nullptr;
    EXPECT_FALSE(desktop_.Post([&] { ++ran; }));
    Pump();
    desktop_.RunPosted();
    EXPECT_EQ(0, ran);
}

TEST(Win32DesktopWithoutWindowTest, PostAnswersFalseAndRunsNothing) {
    Win32Desktop desktop;
    int ran = 0;
    EXPECT_FALSE(desktop.Post([&] { ++ran; }));
    desktop.RunPosted();
    EXPECT_EQ(0, ran);
}

} // namespace
} // namespace tarvel::win32
