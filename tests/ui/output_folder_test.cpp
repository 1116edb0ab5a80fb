/*
 * Checks the button that picks the output folder: a scripted chooser answers the click on Check2,
 * and the path ends up in Text1 or the old text stays. After each test the fixture makes sure that
 * the dialog has released its memory and its id lists.
 */
#include "support/form_test.h"
#include "ui/frm_main.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tarvel::ui {
namespace {

class OutputFolderTest : public testing::FormTest {
protected:
    void TearDown() override {
        EXPECT_EQ(0u, dialog_platform_.memory().live_blocks());
        EXPECT_EQ(0u, dialog_platform_.shell().live_id_lists());
        EXPECT_FALSE(form_.Check2.checked()); // the button always springs back
    }
};

TEST_F(OutputFolderTest, TheChosenFolderIsShownExactlyAsReturned) {
    // A closing slash, the root and double blanks must all come through without being trimmed or
    // completed.
    for (const char* path : {"/home/me/Work", "/home/me/Work/", "/", "/tmp/a b  c"}) {
        SCOPED_TRACE(path);
        desktop_.ScriptFolder(std::string(path));
        form_.Check2.UserClick();
        EXPECT_EQ(path, form_.Text1.text());
    }
    const platform::FolderRequest& request = desktop_.folder_requests().back();
    EXPECT_EQ("Select a Folder...", request.title);
    EXPECT_EQ(0u, request.flags); // any location, folders only
    EXPECT_EQ(form_.hWnd(), request.owner_window);
}

TEST_F(OutputFolderTest, CancelOrALocationWithoutAPathKeepsTheText) {
    // nullopt is a cancel; an empty string is a location that was chosen but has no path. Neither
    // may overwrite the text, be it empty or set.
    const std::optional<std::string> answers[] = {std::nullopt, std::string()};
    for (const std::string& before : {std::string(), std::string("/kept")}) {
        for (const auto& answer : answers) {
            SCOPED_TRACE("[" + before + "] " + (answer ? "no path" : "cancel"));
            form_.Text1.SetText(before);
            desktop_.ScriptFolder(answer);
            form_.Check2.UserClick();
            EXPECT_EQ(before, form_.Text1.text());
        }
    }
}

TEST_F(OutputFolderTest, TheButtonShowsPressedWhileTheChooserIsOpen) {
    // Starts as false, so the test fails too if the chooser never opens and the callback never
    // runs.
    bool pressed = false;
    desktop_.WhileChoosingFolder([&] { pressed = form_.Check2.checked(); });
    desktop_.ScriptFolder("/x");
    form_.Check2.UserClick();
    EXPECT_TRUE(pressed);
}

} // namespace
} // namespace tarvel::ui
