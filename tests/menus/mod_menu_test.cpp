/*
 * Checks the menu helpers by running them against platform::Menus on top of a FakeDesktop, so no
 * real menu is shown. A test builds a menu, scripts the user's choice on the desktop before it
 * tracks the menu, and then looks at three things: what the helper answered, what the desktop was
 * asked to show, and which calls the CallRecorder logged, in order. The fixture shares one
 * desktop, one Menus and one recorder within a test, so logs grow as the test goes on. Menus are
 * freed by the test that made them, and TearDown fails if one is left.
 */
#include "menus/mod_menu.h"
#include "platform/menus.h"
#include "support/call_recorder.h"
#include "support/fake_desktop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tarvel::menus {
namespace {

using platform::MenuItemState;
using platform::PopupMenuItem;
using platform::PopupMenuRequest;
using ::testing::Each;
using ::testing::ElementsAre;
using testing::FakeDesktop;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// The owner handle passed to TrackMenu throughout; the tests look for the same value in the
// request, the foreground call and the posted message.
constexpr std::uint32_t kOwner = 0x0002'0004;
// The ends of the signed range, used for the largest and smallest identifiers and for reading
// coordinates.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// The MF_* state bits an item carries.
std::uint32_t StateFlags(const MenuItemState& item) {
    // Radio marks and the default item are not among these bits; they are checked on the request
    // that Shown returns.
    return (item.grayed ? platform::MF_GRAYED : 0) | (item.disabled ? platform::MF_DISABLED : 0) |
           (item.checked ? platform::MF_CHECKED : 0);
}

// The names of the calls made after the first before.
std::vector<std::string> CallsSince(const testing::CallRecorder& recorder, std::size_t before) {
    // before is a size read from the same log earlier, so it cannot lie past the end. Tests take
    // it after building a menu, to leave the building calls out.
    const std::vector<std::string>& calls = recorder.calls();
    return {calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end()};
}

class ModMenuTest : public ::testing::Test {
protected:
    // Every case frees what it made and misuses nothing.
    void TearDown() override {
        // A test that forgets FreeMenu fails here, even if all its own checks passed.
        EXPECT_EQ(0u, menus_.live_menus());
        EXPECT_THAT(recorder_.misuses(), IsEmpty());
    }

    // A popup menu holding texts in order, added with idOffset; their identifiers in ids.
    std::uint32_t PopupWith(const std::vector<std::string>& texts, std::int32_t idOffset = 0,
                            std::vector<std::int32_t>* ids = nullptr) {
        // The caller owns the menu that is returned and has to pass it to FreeMenu.
        const std::uint32_t menu = NewMenu(menus_, true);
        for (const std::string& text : texts) {
            std::int32_t itemId = 0;
            // An ASSERT macro returns without a value and cannot be used in a function that
            // returns one, so a failed item is reported and the loop goes on.
            EXPECT_TRUE(AddMenuItem(menus_, menu, text, itemId, idOffset)) << text;
            if (ids != nullptr) {
                ids->push_back(itemId);
            }
        }
        return menu;
    }

    // The request the desktop receives when the menu is shown and dismissed.
    PopupMenuRequest Shown(std::uint32_t menu) {
        // The choice has to be scripted before the menu is tracked; 0 stands for a dismissal,
        // which is why TrackMenu is expected to answer false.
        desktop_.ScriptMenuChoice(0);
        std::int32_t chosenId = 0;
        std::string chosenText;
        EXPECT_FALSE(TrackMenu(menus_, kOwner, menu, chosenId, chosenText, 0, 0));
        // Returned by value, so the request stays usable after later calls add to the desktop's
        // list.
        return desktop_.menu_requests().back();
    }

    // The order of these members matters: menus_ is built on desktop_ and recorder_ on menus_, and
    // they are destroyed in reverse.
    FakeDesktop desktop_;
    platform::Menus menus_{desktop_};
    testing::CallRecorder recorder_{menus_};
};

TEST_F(ModMenuTest, NewMenuMakesAPopupOrABar) {
    for (const bool popup : {true, false}) {
        SCOPED_TRACE(popup);
        const std::uint32_t menu = NewMenu(menus_, popup);
        EXPECT_NE(0u, menu);
        // The creating call must be the last one logged, so NewMenu makes no further call after
        // it.
        EXPECT_EQ(popup ? "CreatePopupMenu" : "CreateMenu", recorder_.calls().back());
        EXPECT_TRUE(FreeMenu(menus_, menu));
    }
}

TEST_F(ModMenuTest, IdentifiersFollowThePositionAndTheOffset) {
    // An identifier is the offset plus the position counted from 1. A separator uses up a position
    // too, so Close after a separator gets 3, and an offset of 100 gives 101 and 102.
    const struct {
        const char* what;
        std::vector<std::string> texts;
        std::int32_t idOffset;
        std::vector<std::int32_t> ids;
        std::vector<bool> separators;
    } cases[] = {
        {"a separator between texts", {"Open", "-", "Close"}, 0, {1, 2, 3}, {false, true, false}},
        {"an offset", {"Open", "Close"}, 100, {101, 102}, {false, false}},
        {"a negative offset", {"Open", "Close"}, -1, {0, 1}, {false, false}},
        {"only \"-\" is a separator",
         {"--", " -", "", "- "},
         0,
         {1, 2, 3, 4},
         {false, false, false, false}},
        {"up to the largest identifier", {"a", "b"}, kMax - 2, {kMax - 1, kMax}, {false, false}},
        {"the smallest identifier", {"a"}, kMin, {kMin + 1}, {false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::int32_t> ids;
        const std::uint32_t menu = PopupWith(c.texts, c.idOffset, &ids);
        EXPECT_EQ(c.ids, ids);
        const std::vector<MenuItemState> items = menus_.Items(menu);
        ASSERT_THAT(items, SizeIs(c.texts.size()));
        for (std::size_t i = 0; i < items.size(); ++i) {
            SCOPED_TRACE(c.texts[i]);
            // The menu stores identifiers unsigned. The cast turns kMin + 1 into 0x80000001, the
            // same 32 bits.
            EXPECT_EQ(static_cast<std::uint32_t>(c.ids[i]), items[i].id);
            EXPECT_EQ(c.separators[i], items[i].separator);
            // A separator reads back as empty text, not as the "-" it was made from.
            EXPECT_EQ(c.separators[i] ? "" : c.texts[i], GetMenuItemText(menus_, menu, ids[i]));
        }
        EXPECT_TRUE(FreeMenu(menus_, menu));
    }
}

TEST_F(ModMenuTest, AddMenuItemFailsWithoutAMenuOrAnIdentifier) {
    // 77 is an answer no call here gives, so finding -1 afterwards shows that the failed call
    // wrote it.
    std::int32_t itemId = 77;
    EXPECT_FALSE(AddMenuItem(menus_, 0, "Open", itemId, 0));
    EXPECT_EQ(-1, itemId);
    EXPECT_THAT(recorder_.calls(), ElementsAre("GetMenuItemCount", "AppendMenuA"));

    // An identifier past the signed 32-bit range is never appended.
    const std::uint32_t menu = PopupWith({"a"});
    // The menu already has one item, so the next identifier is the offset plus 2. That is two past
    // the range for kMax and just one past it for kMax - 1.
    for (const std::int32_t idOffset : {kMax, kMax - 1}) {
        SCOPED_TRACE(idOffset);
        itemId = 77;
        EXPECT_FALSE(AddMenuItem(menus_, menu, "b", itemId, idOffset));
        EXPECT_EQ(-1, itemId);
        // The count shows that the item was refused before it was appended, not added and then
        // reported as failed.
        EXPECT_EQ(1, menus_.GetMenuItemCount(menu));
    }
    EXPECT_TRUE(FreeMenu(menus_, menu));
}

TEST_F(ModMenuTest, ItemTextIsReadUpTo249Characters) {
    std::string long_text;
    for (int i = 0; i < 300; ++i) {
        long_text.push_back(static_cast<char>('a' + i % 26));
    }
    // Lengths of exactly 249, one more and 300 test the limit from both sides, and the separator
    // has no text at all.
    const std::vector<std::string> texts = {long_text.substr(0, 249), long_text.substr(0, 250),
                                            long_text, "-"};
    std::vector<std::int32_t> ids;
    const std::uint32_t menu = PopupWith(texts, 0, &ids);
    EXPECT_EQ(long_text.substr(0, 249), GetMenuItemText(menus_, menu, ids[0]));
    EXPECT_EQ(long_text.substr(0, 249), GetMenuItemText(menus_, menu, ids[1]));
    EXPECT_EQ(long_text.substr(0, 249), GetMenuItemText(menus_, menu, ids[2]));
    EXPECT_EQ("", GetMenuItemText(menus_, menu, ids[3]));
    // An unknown identifier and a missing menu both read as empty text, so the caller cannot tell
    // them from a separator.
    EXPECT_EQ("", GetMenuItemText(menus_, menu, 99));
    EXPECT_EQ("", GetMenuItemText(menus_, 0, ids[0]));

    // The identifiers start at 1 here, so 3 chooses the text of 300 characters, and TrackMenu must
    // cut it as GetMenuItemText does.
    desktop_.ScriptMenuChoice(3);
    std::int32_t chosenId = 0;
    std::string chosenText;
    EXPECT_TRUE(TrackMenu(menus_, kOwner, menu, chosenId, chosenText, 5, 5));
    EXPECT_EQ(3, chosenId);
    EXPECT_EQ(long_text.substr(0, 249), chosenText);

    // Setting a state writes back the text as read, so a longer one is cut.
    EXPECT_TRUE(SetMenuItemState(menus_, menu, ids[2], false, false, true, false, false));
    // This reads the item from the menu itself, so the cut is lasting and not just an effect of
    // reading.
    EXPECT_EQ(long_text.substr(0, 249), menus_.Items(menu)[2].text);
    EXPECT_TRUE(FreeMenu(menus_, menu));
}

TEST_F(ModMenuTest, StateBecomesExactlyTheFlagsAsked) {
    // The flags add up: grayed is 1, disabled 2 and checked 8, so all three give 11. Each is set
    // without bringing in another.
    const struct {
        bool disabled, grayed, checked;
        std::uint32_t flags;
    } cases[] = {
        {false, false, false, 0}, {true, false, false, 2}, {false, true, false, 1},
        {true, true, false, 3},   {false, false, true, 8}, {true, true, true, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        std::vector<std::int32_t> ids;
        const std::uint32_t menu = PopupWith({"Open", "Wrap lines"}, 0, &ids);
        // Every case starts from a checked, grayed and disabled item.
        ASSERT_TRUE(SetMenuItemState(menus_, menu, ids[1], true, true, true, false, false));
        EXPECT_TRUE(
            SetMenuItemState(menus_, menu, ids[1], c.disabled, c.grayed, c.checked, false, false));
        const MenuItemState item = menus_.Items(menu)[1];
        EXPECT_EQ(c.flags, StateFlags(item));
        EXPECT_EQ(2u, item.id);
        EXPECT_EQ("Wrap lines", item.text);
        // The other item must keep its state, so only the item named by the identifier is changed.
        EXPECT_EQ(0u, StateFlags(menus_.Items(menu)[0]));
        EXPECT_TRUE(FreeMenu(menus_, menu));
    }
}

TEST_F(ModMenuTest, RadioAndDefaultReachTheDesktop) {
    std::vector<std::int32_t> ids;
    const std::uint32_t menu = PopupWith({"CR LF", "LF", "-", "Open"}, 10, &ids);
    // checked is false here, yet the item must be shown checked below: asking for the radio mark
    // also checks the item.
    EXPECT_TRUE(SetMenuItemState(menus_, menu, ids[1], false, false, false, true, false));
    EXPECT_TRUE(SetMenuItemState(menus_, menu, ids[3], false, false, false, false, true));
    std::vector<PopupMenuItem> items = Shown(menu).items;
    ASSERT_THAT(items, SizeIs(4));
    EXPECT_TRUE(items[1].radio);
    EXPECT_TRUE(items[1].checked);
    EXPECT_TRUE(items[3].is_default);
    for (const std::size_t other : {0u, 2u}) {
        EXPECT_FALSE(items[other].radio || items[other].checked || items[other].is_default);
    }

    // The radio mark moves only by being asked for again; the default moves to the last asked.
    EXPECT_TRUE(SetMenuItemState(menus_, menu, ids[1], false, false, false, false, false));
    EXPECT_TRUE(SetMenuItemState(menus_, menu, ids[0], false, false, false, true, true));
    // The earlier request is a snapshot, so the menu has to be shown again to see the new marks.
    items = Shown(menu).items;
    EXPECT_TRUE(items[0].radio && items[0].checked && items[0].is_default);
    EXPECT_FALSE(items[1].radio || items[1].checked);
    EXPECT_FALSE(items[3].is_default);
    EXPECT_TRUE(FreeMenu(menus_, menu));
}

TEST_F(ModMenuTest, SetMenuItemStateAnswersTheLastCallMade) {
    // The calls go on after a failed one: for identifier 9 with a radio mark, CheckMenuRadioItem
    // still follows ModifyMenuA. An earlier failure is therefore lost if the last call succeeds,
    // as the row with -1 shows.
    const struct {
        const char* what;
        std::int32_t itemId;
        bool radio, isDefault;
        bool answer;
        std::vector<std::string> calls;
    } cases[] = {
        {"an item", 1, false, false, true, {"GetMenuStringA", "ModifyMenuA"}},
        {"an item with a radio mark and as default",
         1,
         true,
         true,
         true,
         {"GetMenuStringA", "ModifyMenuA", "CheckMenuRadioItem", "SetMenuDefaultItem"}},
        {"no such item", 9, false, false, false, {"GetMenuStringA", "ModifyMenuA"}},
        {"no such item with a radio mark",
         9,
         true,
         false,
         false,
         {"GetMenuStringA", "ModifyMenuA", "CheckMenuRadioItem"}},
        // -1 is also SetMenuDefaultItem's "no default item", which succeeds.
        {"identifier -1 as default",
         -1,
         false,
         true,
         true,
         {"GetMenuStringA", "ModifyMenuA", "SetMenuDefaultItem"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The menu has a single item with identifier 1, so 9 and -1 match nothing in it.
        const std::uint32_t menu = PopupWith({"Open"});
        const std::size_t before = recorder_.calls().size();
        EXPECT_EQ(c.answer, SetMenuItemState(menus_, menu, c.itemId, false, false, false, c.radio,
                                             c.isDefault));
        EXPECT_EQ(c.calls, CallsSince(recorder_, before));
        EXPECT_TRUE(FreeMenu(menus_, menu));
    }
}

TEST_F(ModMenuTest, TrackMenuReadsTheCursorOnlyWhenBothCoordinatesAreMinusOne) {
    // A lone -1 is an ordinary coordinate: -1, 200 is shown exactly there. Only the pair -1, -1 is
    // replaced by the cursor, placed at -7, 1234 so that a lost sign would show.
    const struct {
        std::int32_t x, y;
        std::int32_t shown_x, shown_y;
        int cursor_reads;
    } cases[] = {
        {-1, -1, -7, 1234, 1},
        {-1, 200, -1, 200, 0},
        {200, -1, 200, -1, 0},
        {10, 20, 10, 20, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
        // Each row gets its own desktop, which shadows the fixture's use, so that cursor reads,
        // requests and track calls are counted from zero.
        FakeDesktop desktop;
        platform::Menus menus(desktop);
        testing::CallRecorder recorder{menus};
        desktop.SetCursor({-7, 1234});
        std::int32_t chosenId = 0;
        std::string chosenText;
        std::int32_t itemId = 0;
        const std::uint32_t menu = NewMenu(menus, true);
        ASSERT_TRUE(AddMenuItem(menus, menu, "Open", itemId, 0));
        ASSERT_TRUE(AddMenuItem(menus, menu, "Close", itemId, 0));
        desktop.ScriptMenuChoice(2);
        const std::size_t before = recorder.calls().size();

        EXPECT_TRUE(TrackMenu(menus, kOwner, menu, chosenId, chosenText, c.x, c.y));
        EXPECT_EQ(2, chosenId);
        EXPECT_EQ("Close", chosenText);
        EXPECT_EQ(c.cursor_reads, desktop.cursor_reads());
        ASSERT_THAT(desktop.menu_requests(), SizeIs(1));
        EXPECT_EQ(c.shown_x, desktop.menu_requests()[0].x);
        EXPECT_EQ(c.shown_y, desktop.menu_requests()[0].y);
        EXPECT_EQ(kOwner, desktop.menu_requests()[0].owner_window);

        ASSERT_THAT(recorder.track_calls(), SizeIs(1));
        const platform::TrackCall& call = recorder.track_calls()[0];
        EXPECT_EQ(menu, call.hMenu);
        EXPECT_EQ(0x102u, call.uFlags);
        EXPECT_EQ(0, call.nReserved);
        EXPECT_EQ(kOwner, call.hWnd);
        EXPECT_THAT(call.prcRect, SizeIs(16));
        EXPECT_THAT(call.prcRect, Each(0));

        std::vector<std::string> expected_calls = {"SetForegroundWindow", "TrackPopupMenu",
                                                   "GetMenuStringA", "PostMessageA"};
        if (c.cursor_reads != 0) {
            // The cursor is read after the owner comes to the foreground and before the menu
            // opens, which is the second place in the list.
            expected_calls.insert(expected_calls.begin() + 1, "GetCursorPos");
        }
        EXPECT_EQ(expected_calls, CallsSince(recorder, before));
        EXPECT_THAT(recorder.foreground_calls(), ElementsAre(kOwner));
        EXPECT_TRUE(FreeMenu(menus, menu));
        // TearDown looks only at the fixture's recorder, so this one has to be checked here.
        EXPECT_THAT(recorder.misuses(), IsEmpty());
    }
}

TEST_F(ModMenuTest, DismissalAnswersFalseMinusOneAndNoText) {
    const std::uint32_t menu = PopupWith({"Open"});
    desktop_.ScriptMenuChoice(0);
    // Both outputs start with leftover values, to show that a dismissal overwrites them and does
    // not just leave them alone.
    std::int32_t chosenId = 5;
    std::string chosenText = "stale";
    EXPECT_FALSE(TrackMenu(menus_, kOwner, menu, chosenId, chosenText, 3, 4));
    EXPECT_EQ(-1, chosenId);
    EXPECT_EQ("", chosenText);
    // With nothing chosen there is no item to look up, so the text is never asked for.
    EXPECT_THAT(recorder_.calls(), ::testing::Not(::testing::Contains("GetMenuStringA")));
    EXPECT_TRUE(FreeMenu(menus_, menu));
}

TEST_F(ModMenuTest, WmNullIsPostedToTheOwnerAfterEitherAnswer) {
    const std::uint32_t menu = PopupWith({"Open"});
    for (const std::uint32_t choice : {1u, 0u}) {
        SCOPED_TRACE(choice);
        desktop_.ScriptMenuChoice(choice);
        std::int32_t chosenId = 0;
        std::string chosenText;
        EXPECT_EQ(choice != 0, TrackMenu(menus_, kOwner, menu, chosenId, chosenText, 3, 4));
        // The message comes last, after the text lookup when there was a choice and directly after
        // tracking when there was none.
        EXPECT_EQ("PostMessageA", recorder_.calls().back());
        const platform::PostedMessage& posted = recorder_.posted_messages().back();
        EXPECT_EQ(kOwner, posted.hWnd);
        EXPECT_EQ(platform::WM_NULL, posted.Msg);
        EXPECT_EQ(0u, posted.wParam);
        EXPECT_EQ(0, posted.lParam);
    }
    // One message for each of the two tracked menus, and none from building the menu.
    EXPECT_THAT(recorder_.posted_messages(), SizeIs(2));
    EXPECT_TRUE(FreeMenu(menus_, menu));
}

TEST_F(ModMenuTest, FreeMenuDeletesEveryItemThenDestroys) {
    // Freeing menu 0 counts as success and makes no call at all. This is checked before a menu is
    // made, while the log is still empty.
    EXPECT_TRUE(FreeMenu(menus_, 0));
    EXPECT_THAT(recorder_.calls(), IsEmpty());

    // Items are deleted until a deletion finds nothing left, so there is one DeleteMenu more than
    // there are items: four for three items, and one for an empty menu.
    const struct {
        std::vector<std::string> texts;
        std::vector<std::string> calls;
    } cases[] = {
        {{}, {"DeleteMenu", "DestroyMenu"}},
        {{"Open", "-", "Close"},
         {"DeleteMenu", "DeleteMenu", "DeleteMenu", "DeleteMenu", "DestroyMenu"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texts.size());
        const std::uint32_t menu = PopupWith(c.texts);
        const std::size_t before = recorder_.calls().size();
        EXPECT_TRUE(FreeMenu(menus_, menu));
        EXPECT_EQ(c.calls, CallsSince(recorder_, before));
    }
}

TEST(PointBufferTest, BuffersStartZeroAndPointsReadAsSignedLittleEndian) {
    // The buffers start with the wrong size and nonzero bytes, one too short and the other too
    // long, so setting the size alone or clearing alone would not pass.
    std::vector<std::uint8_t> point(3, 0xEE);
    InitPointBuf(point);
    EXPECT_THAT(point, ElementsAre(0, 0, 0, 0, 0, 0, 0, 0));
    std::vector<std::uint8_t> rect(40, 0xEE);
    InitRectBuf(rect);
    EXPECT_THAT(rect, SizeIs(16));
    EXPECT_THAT(rect, Each(0));

    // The first four bytes are x and the next four y, lowest byte first: 04 03 02 01 reads as
    // 0x01020304, and 38 FF FF FF is 0xFFFFFF38, which is -200 as a signed number.
    const struct {
        std::vector<std::uint8_t> bytes;
        std::int32_t x, y;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0}, 0, 0},
        {{0x04, 0x03, 0x02, 0x01, 0x0D, 0x0C, 0x0B, 0x0A}, 0x0102'0304, 0x0A0B'0C0D},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80}, -1, kMin},
        {{0xFF, 0xFF, 0xFF, 0x7F, 0x38, 0xFF, 0xFF, 0xFF}, kMax, -200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
        // Neither 55 nor 66 is expected in a row, so an output that was not written fails the
        // check.
        std::int32_t x = 55;
        std::int32_t y = 66;
        ReadPointBuf(c.bytes, x, y);
        EXPECT_EQ(c.x, x);
        EXPECT_EQ(c.y, y);
    }
}

} // namespace
} // namespace tarvel::menus
