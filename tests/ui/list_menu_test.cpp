/*
 * Checks the popup menu that clears the input list, opened by a right press or from the keyboard.
 * The scripted desktop records every menu request and answers it with a queued choice, so a test
 * sees both what was offered and what the form made of the answer. The form decides whether to
 * open a menu at all: an empty list or a run in progress means no request. The tests during a run
 * call the handlers from a callback that the run itself triggers.
 */
#include "support/form_test.h"
#include "support/temp_folder.h"
#include "ui/frm_main.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace tarvel::ui {
namespace {

// Each button has a bit of its own in the value passed to List1_MouseDown.
constexpr std::int16_t kLeft = 1;
constexpr std::int16_t kRight = 2;
constexpr std::int16_t kMiddle = 4;

class ListMenuTest : public testing::FormTest {
protected:
    // Every test starts with two entries, an output folder and the second option set, so that
    // clearing can be seen to touch the list alone. The cursor is put at a place no test passes as
    // coordinates.
    ListMenuTest() {
        form_.AddInputEntries("/data", {"a.txt", "b.txt"}, 2);
        form_.Text1.SetText("/out");
        form_.Option2.SetValue(true);
        desktop_.SetCursor({300, 400});
    }
    // Each menu the form creates must be destroyed again, whether an item was chosen or the menu
    // dismissed.
    void TearDown() override { EXPECT_EQ(0u, form_.menus().live_menus()); }
};

TEST_F(ListMenuTest, ARightPressOffersClearListAtTheCursorAndChoosingItEmptiesTheList) {
    // The scripted answer is an item's id, and 1 is the id "Clear List" carries.
    desktop_.ScriptMenuChoice(1);
    // The press is reported at 120, 2000, yet the menu must open at the cursor, 300, 400: the
    // handler's coordinates don't place it.
    form_.List1_MouseDown(kRight, 0, 120.0F, 2000.0F);
    ASSERT_EQ(1u, desktop_.menu_requests().size());
    const platform::PopupMenuRequest& menu = desktop_.menu_requests()[0];
    EXPECT_EQ(300, menu.x);
    EXPECT_EQ(400, menu.y);
    EXPECT_EQ(form_.hWnd(), menu.owner_window);
    ASSERT_EQ(1u, menu.items.size());
    EXPECT_EQ("Clear List", menu.items[0].text);
    EXPECT_EQ(1u, menu.items[0].id);
    EXPECT_TRUE(menu.items[0].is_default);
    EXPECT_FALSE(menu.items[0].grayed || menu.items[0].disabled || menu.items[0].checked ||
                 menu.items[0].radio || menu.items[0].separator);

    EXPECT_EQ(0, form_.List1.count());
    EXPECT_EQ("Input Files  [0]", form_.Frame1.caption());
    EXPECT_EQ("/out", form_.Text1.text()); // the folder and the direction stay
    EXPECT_TRUE(form_.Option2.value());

    // Right after clearing the list is empty: a right press offers nothing.
    form_.List1_MouseDown(kRight, 0, 0.0F, 0.0F);
    EXPECT_EQ(1u, desktop_.menu_requests().size());
}

TEST_F(ListMenuTest, OnlyTheRightButtonOverAListWithEntriesOpensTheMenu) {
    // 0 stands for a press that names no button.
    for (std::int16_t button : {kLeft, kMiddle, std::int16_t{0}}) {
        SCOPED_TRACE(button);
        form_.List1_MouseDown(button, 0, 0.0F, 0.0F);
    }
    // Clearing first makes the empty list the only thing that can stop the right button.
    form_.List1.Clear();
    form_.List1_MouseDown(kRight, 0, 0.0F, 0.0F);
    EXPECT_TRUE(desktop_.menu_requests().empty());
}

TEST_F(ListMenuTest, DismissingTheMenuChangesNothing) {
    // 0 is no item's id and stands for a menu closed without a choice.
    desktop_.ScriptMenuChoice(0);
    form_.List1_MouseDown(kRight, 1, 0.0F, 0.0F);
    EXPECT_EQ(2, form_.List1.count());
    EXPECT_EQ("Input Files  [2]", form_.Frame1.caption());
}

TEST_F(ListMenuTest, NoMenuDuringARun) {
    testing::TempFolder folder;
    testing::WriteFile(folder / "c.txt", "c\n");
    std::filesystem::create_directory(folder / "out");
    // The fixture's entries under /data go, so that the run has just the one file made here.
    form_.List1.Clear();
    form_.AddInputEntries(folder.path().string(), {"c.txt"}, 1);
    form_.Text1.SetText(folder / "out");
    // Only stored here; it is called during the run that the click on Check3 starts. No menu
    // choice is queued, as no menu may be asked for.
    desktop_.AtHandOver(1, [&] { form_.List1_MouseDown(kRight, 0, 0.0F, 0.0F); });
    form_.Check3.UserClick();
    EXPECT_TRUE(desktop_.menu_requests().empty());
    EXPECT_EQ(1, form_.List1.count());
    EXPECT_TRUE(testing::Exists(folder / "out/c.txt")); // the run went on
}

// The Menu key and Shift+F10 open the same menu where the window says the current item is, not
// at the cursor, by the same rules as the right button.
TEST_F(ListMenuTest, TheMenuKeyOffersClearListAtTheCurrentItem) {
    // The first key press is dismissed and must leave both entries, so the second one still has a
    // list to clear.
    desktop_.ScriptMenuChoice(0);
    form_.List1_MenuKey({40, 60});
    ASSERT_EQ(1u, desktop_.menu_requests().size());
    // The point given to the handler is used as it is, and not the cursor's 300, 400 from the
    // fixture.
    EXPECT_EQ(40, desktop_.menu_requests()[0].x);
    EXPECT_EQ(60, desktop_.menu_requests()[0].y);
    EXPECT_EQ("Clear List", desktop_.menu_requests()[0].items.at(0).text);
    EXPECT_EQ(2, form_.List1.count());

    desktop_.ScriptMenuChoice(1);
    form_.List1_MenuKey({40, 60});
    EXPECT_EQ(0, form_.List1.count());
    EXPECT_EQ("Input Files  [0]", form_.Frame1.caption());
    form_.List1_MenuKey({40, 60}); // an empty list: no menu
    // Two requests from the first two key presses; the third adds none.
    EXPECT_EQ(2u, desktop_.menu_requests().size());
}

TEST_F(ListMenuTest, NoMenuFromTheKeyboardDuringARun) {
    testing::TempFolder folder;
    testing::WriteFile(folder / "c.txt", "c\n");
    std::filesystem::create_directory(folder / "out");
    form_.Text1.SetText(folder / "out");
    form_.List1.Clear();
    form_.AddInputEntries(folder.path().string(), {"c.txt"}, 1);
    // The keyboard has a handler of its own, so it needs its own check that a run keeps the menu
    // closed.
    desktop_.AtHandOver(1, [&] { form_.List1_MenuKey({0, 0}); });
    form_.Check3.UserClick();
    EXPECT_TRUE(desktop_.menu_requests().empty());
    EXPECT_EQ(1, form_.List1.count());
}

} // namespace
} // namespace tarvel::ui
