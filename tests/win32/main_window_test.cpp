// The real window bound to the form, under Wine with a display (the end-to-end script runs it
// there; without a display every test is skipped): the controls where the table puts them and
// showing the models, files and a folder dropped from a file manager, a click that finds nothing to
// do, and closing during a run.

// The core's headers come before <windows.h>, whose LB_* macros would replace their constants.
#include "dialogs/dialog_platform.h"
#include "files/file_access.h"
#include "ui/frm_main.h"

#include "files/windows/system_calls.h"
#include "files/windows/wide_text.h"
#include "win32/control_geometry.h"
#include "win32/gdi_object.h"
#include "win32/main_window.h"
#include "win32/win32_desktop.h"

#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tarvel::win32 {
namespace {

std::wstring TextOf(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

bool DisplayAvailable() {
    HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    if (probe == nullptr) {
        return false;
    }
    DestroyWindow(probe);
    return true;
}

// What a file manager hands over: a DROPFILES header and the paths in UTF-16, NUL after each and
// one more at the end.
HDROP MakeDrop(const std::vector<std::wstring>& paths) {
    std::size_t chars = 1;
    for (const std::wstring& path : paths) {
        chars += path.size() + 1;
    }
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    auto* at = reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(header) + sizeof(DROPFILES));
    for (const std::wstring& path : paths) {
        path.copy(at, path.size());
        at += path.size() + 1;
    }
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!DisplayAvailable()) {
            GTEST_SKIP() << "no display for a window";
        }
        std::wstring temp(MAX_PATH + 1, L'\0');
        temp.resize(GetTempPathW(MAX_PATH + 1, temp.data()));
        folder_ = temp + L"tarvel-window-test-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(folder_.c_str(), nullptr);
        CreateDirectoryW((folder_ + L"\\out").c_str(), nullptr);
        CreateDirectoryW((folder_ + L"\\sub").c_str(), nullptr);
        window_ = std::make_unique<MainWindow>(form_, desktop_, GetModuleHandleW(nullptr),
                                               SystemDotsPerInch());
    }

    void TearDown() override {
        window_.reset();
        for (const std::wstring& file : files_) {
            DeleteFileW(file.c_str());
        }
        RemoveDirectoryW((folder_ + L"\\out").c_str());
        RemoveDirectoryW((folder_ + L"\\sub").c_str());
        RemoveDirectoryW(folder_.c_str());
        // A destroyed window leaves its quit message behind; the next test starts afresh.
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) != 0) {
        }
    }

    std::wstring MakeFile(const std::wstring& name, const std::string& bytes) {
        const std::wstring path = folder_ + L"\\" + name;
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(file);
        files_.push_back(path);
        return path;
    }

    void Drop(const std::vector<std::wstring>& paths) {
        SendMessageW(window_->control("List1"), WM_DROPFILES,
                     reinterpret_cast<WPARAM>(MakeDrop(paths)), 0);
    }

    // What a click on the control sends its window.
    void Click(const char* name) {
        HWND control = window_->control(name);
        SendMessageW(window_->hwnd(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), BN_CLICKED),
                     reinterpret_cast<LPARAM>(control));
    }

    LRESULT ListCount() { return SendMessageW(window_->control("List1"), LB_GETCOUNT, 0, 0); }

    files::WindowsSystemCalls calls_;
    files::FileAccess files_access_{calls_};
    Win32Desktop desktop_;
    dialogs::DialogPlatform dialog_platform_{desktop_};
    ui::FrmMain form_{ui::FormServices{
        .desktop = desktop_, .files = files_access_, .dialogs = dialog_platform_.services()}};
    std::unique_ptr<MainWindow> window_;
    std::wstring folder_;
    std::vector<std::wstring> files_;
};

TEST_F(MainWindowTest, ControlsArePlacedFromTheTableAndShowTheirModels) {
    const int dots_per_inch = SystemDotsPerInch();
    RECT client{};
    GetClientRect(window_->hwnd(), &client);
    EXPECT_EQ(ClientSize(dots_per_inch), (PixelSize{client.right, client.bottom}));
    for (const ui::ControlLayout& layout : ui::kFrmMainLayout) {
        SCOPED_TRACE(std::string(layout.name));
        HWND control = window_->control(layout.name);
        ASSERT_NE(nullptr, control);
        RECT rect{};
        GetWindowRect(control, &rect);
        MapWindowPoints(nullptr, window_->hwnd(), reinterpret_cast<POINT*>(&rect), 2);
        EXPECT_EQ(ControlRect(layout, dots_per_inch),
                  (PixelRect{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top}));
    }
    EXPECT_EQ(L"Input Files  [0]", TextOf(window_->control("Frame1")));
    EXPECT_EQ(L" Status:  Ready...", TextOf(window_->control("Label1")));
    EXPECT_EQ(L"unix2dos (LF to CRLF)", TextOf(window_->control("Option1")));
    EXPECT_EQ(L"Tarvel", TextOf(window_->hwnd()));

    form_.Text1.SetText("C:\\\xc3\xa9t\xc3\xa9"); // "C:\été"
    EXPECT_EQ(L"C:\\\u00e9t\u00e9", TextOf(window_->control("Text1")));
    form_.Option2.SetValue(true);
    EXPECT_EQ(BST_CHECKED, SendMessageW(window_->control("Option2"), BM_GETCHECK, 0, 0));
    EXPECT_EQ(BST_UNCHECKED, SendMessageW(window_->control("Option1"), BM_GETCHECK, 0, 0));
}

// Frames and labels never take the focus; the option group is one stop, at its selected button.
TEST_F(MainWindowTest, TheTabKeyGoesByTabIndexAndBackToTheList) {
    const std::vector<std::string> order = {"Check1", "Text1",   "Check2",
                                            "Check3", "Option1", "List1"};
    HWND at = window_->control("List1");
    for (const std::string& name : order) {
        at = GetNextDlgTabItem(window_->hwnd(), at, FALSE);
        EXPECT_EQ(window_->control(name), at) << "after the stop before " << name;
    }
    form_.Option2.SetValue(true);
    EXPECT_EQ(window_->control("Option2"),
              GetNextDlgTabItem(window_->hwnd(), window_->control("Check3"), FALSE));
}

TEST_F(MainWindowTest, AClickOnAnOptionSelectsItInTheModel) {
    SendMessageW(window_->control("Option2"), BM_SETCHECK, BST_CHECKED, 0);
    Click("Option2");
    EXPECT_TRUE(form_.Option2.value());
    EXPECT_FALSE(form_.Option1.value());
}

TEST_F(MainWindowTest, DroppedFilesBecomeEntriesOnce) {
    const std::wstring a = MakeFile(L"a.txt", "a\n");
    const std::wstring summer = MakeFile(L"\u00e9t\u00e9.txt", "b\n");
    Drop({summer, folder_ + L"\\sub", a, folder_ + L"\\missing.txt"});
    ASSERT_EQ(2, form_.List1.count());
    EXPECT_EQ(2, ListCount());
    EXPECT_EQ(L"Input Files  [2]", TextOf(window_->control("Frame1")));
    // The real list shows the model's items in the model's order.
    for (WPARAM i = 0; i < 2; ++i) {
        HWND list = window_->control("List1");
        std::wstring item(static_cast<std::size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)), L'\0');
        SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(item.data()));
        EXPECT_EQ(form_.List1.item(static_cast<std::int64_t>(i)), files::Narrowed(item));
    }
    // Dropped again, nothing is added: the real list's searches find both, the name beyond
    // ASCII too.
    Drop({a, summer});
    EXPECT_EQ(2, form_.List1.count());
    EXPECT_EQ(2, ListCount());
}

// A dropped folder is walked off the window's thread; its files reach the list through the
// desktop's posted tasks, which the window's own messages run.
TEST_F(MainWindowTest, ADroppedFolderListsTheFilesUnderIt) {
    MakeFile(L"sub\\one.txt", "1\n");
    MakeFile(L"sub\\two.txt", "2\n");
    Drop({folder_ + L"\\sub"});
    MSG msg{};
    while (form_.adding_folders() && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        DispatchOne(window_->hwnd(), msg);
    }
    EXPECT_EQ(2, form_.List1.count());
    EXPECT_EQ(2, ListCount());
    EXPECT_EQ(L"Input Files  [2]", TextOf(window_->control("Frame1")));
}

TEST_F(MainWindowTest, StartWithNothingToDoSpringsBack) {
    Click("Check3");
    EXPECT_FALSE(form_.Check3.checked());
    EXPECT_EQ(BST_UNCHECKED, SendMessageW(window_->control("Check3"), BM_GETCHECK, 0, 0));
    EXPECT_EQ(L" Status:  Ready...", TextOf(window_->control("Label1")));
}

// The close waits in the queue when "Start" is clicked; the run sees it at its first hand-over,
// stops before anything is written, and the window closes once the handler has returned.
TEST_F(MainWindowTest, ClosingDuringARunStopsItAndClosesTheWindow) {
    Drop({MakeFile(L"c.txt", std::string(100000, 'x') + "\n")});
    form_.Text1.SetText(files::Narrowed(folder_ + L"\\out"));
    PostMessageW(window_->hwnd(), WM_CLOSE, 0, 0);
    Click("Check3");
    EXPECT_TRUE(form_.last_run().stopped);
    EXPECT_FALSE(form_.running());
    EXPECT_EQ(FALSE, IsWindow(window_->hwnd()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((folder_ + L"\\out\\c.txt").c_str()));
}

} // namespace
} // namespace tarvel::win32
