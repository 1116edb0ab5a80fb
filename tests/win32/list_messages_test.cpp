// The core's headers come before <windows.h>, whose LB_* macros would replace their constants.
#include "platform/window_registry.h"
#include "ui/list_box.h"
#include "ui/mod_forms.h"

#include "files/windows/wide_text.h"
#include "win32/list_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvel::win32 {
namespace {

// A real list box holding its items in the order given, a message-only window so that no display
// is needed; the form's searches go to it through the registry as they do in the window.
class RealListTest : public ::testing::Test {
protected:
    void SetUp() override {
        list_ = CreateWindowExW(0, L"LISTBOX", L"", LBS_HASSTRINGS, 0, 0, 100, 100, HWND_MESSAGE,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
        if (list_ == nullptr) {
            GTEST_SKIP() << "no list box can be created here";
        }
        handle_ = windows_.Register(model_, platform::WindowRegistry::Kind::kListBox);
        windows_.Forward(handle_,
                         [this](std::uint32_t message, std::int32_t wparam, const char* lparam) {
                             return SendListMessage(list_, message, wparam, lparam);
                         });
    }
    void TearDown() override {
        if (list_ != nullptr) {
            DestroyWindow(list_);
        }
    }

    void Add(const std::vector<std::string>& items) {
        for (const std::string& item : items) {
            SendMessageW(list_, LB_ADDSTRING, 0,
                         reinterpret_cast<LPARAM>(files::Widened(item).c_str()));
        }
    }

    HWND list_ = nullptr;
    ui::ListBox model_{false}; // stands in for the form's list; the real one answers
    platform::WindowRegistry windows_;
    platform::HWND handle_ = 0;
};

TEST_F(RealListTest, FindListItemPassesOverLongerItemsAndNeverWrapsBack) {
    Add({"abcd", "AB"});
    EXPECT_EQ(1, ui::FindListItem(windows_, handle_, "ab", 0, 1, false));
    EXPECT_EQ(-1, ui::FindListItem(windows_, handle_, "abcd", 1, 1, false));
    EXPECT_EQ(0, ui::FindListItem(windows_, handle_, "ABCD", 0, 1, false));
    EXPECT_EQ(1, ui::FindListItem(windows_, handle_, "aB", 1, 0, false));
    EXPECT_EQ(-1, ui::FindListItem(windows_, handle_, "abc", 0, 0, false));
}

TEST_F(RealListTest, AnEmptyListFindsNothing) {
    for (std::int32_t mode : {0, 1}) {
        EXPECT_EQ(-1, ui::FindListItem(windows_, handle_, "a", 0, mode, false));
    }
}

// The form compares the length with its text's UTF-8 bytes: a name with letters beyond ASCII
// must still be found, or "Browse For Files" would list it twice.
TEST_F(RealListTest, LengthsAreTheProgramsOwnBytes) {
    const std::string entry = "\xc3\xa9t\xc3\xa9.txt"; // "été.txt": 7 letters, 9 bytes
    Add({entry});
    EXPECT_EQ(9, windows_.SendMessageA(handle_, LB_GETTEXTLEN, 0, nullptr));
    EXPECT_EQ(0, ui::FindListItem(windows_, handle_, entry, 0, 1, false));
    EXPECT_EQ(LB_ERR, windows_.SendMessageA(handle_, LB_GETTEXTLEN, 5, nullptr));
    EXPECT_EQ(LB_ERR, windows_.SendMessageA(handle_, LB_FINDSTRING, -1, nullptr));
    EXPECT_EQ(LB_ERR, windows_.SendMessageA(handle_, 0x0180 /* LB_ADDSTRING */, 0, "x"));
}

} // namespace
} // namespace tarvel::win32
