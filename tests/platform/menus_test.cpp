/*
 * Checks a model of the Win32 menu calls that keeps its menus in memory and leaves showing them to
 * a desktop, here a fake one with scripted answers. Items are appended, changed and marked through
 * the calls and read back through Items. TrackPopupMenu turns them into a request for the desktop
 * and checks the desktop's choice against the menu before answering it. A CallRecorder collects
 * misuses, foreground calls and posted messages, so the tests can tell an ordinary failure, which
 * only answers its failure value, from a mistake of the caller. The last test covers a byte copy
 * into an integer.
 */
#include "platform/memory_copy.h"
#include "platform/menus.h"
#include "support/call_recorder.h"
#include "support/fake_desktop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::FakeDesktop;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// The identifiers of the menu's items, in order.
std::vector<std::uint32_t> Ids(const std::vector<MenuItemState>& items) {
    std::vector<std::uint32_t> ids;
    ids.reserve(items.size());
    for (const MenuItemState& item : items) {
        ids.push_back(item.id);
    }
    return ids;
}

// The MF_* bits an item's states stand for.
std::uint32_t Flags(const MenuItemState& item) {
    // The radio mark and the default are not part of these bits, so tests that care about them
    // read radio and is_default themselves. Comparing the result for equality also shows that no
    // other state is set.
    return (item.separator ? MF_SEPARATOR : 0) | (item.grayed ? MF_GRAYED : 0) |
           (item.disabled ? MF_DISABLED : 0) | (item.checked ? MF_CHECKED : 0);
}

class MenusTest : public ::testing::Test {
protected:
    // A new popup menu holding items with identifiers ids and texts "item <id>".
    HMENU PopupWith(std::initializer_list<std::uint32_t> ids) {
        const HMENU menu = menus_.CreatePopupMenu();
        for (const std::uint32_t id : ids) {
            // EXPECT and not ASSERT, because an ASSERT can only be used in a function that returns
            // void.
            EXPECT_NE(0, menus_.AppendMenuA(menu, MF_BYPOSITION, id, "item " + std::to_string(id)));
        }
        return menu;
    }

    // The text GetMenuStringA copies for the item, read by identifier into a large buffer.
    std::string Text(HMENU menu, std::uint32_t id) {
        std::array<char, 64> buffer{};
        // The answer counts the characters without the NUL, so it is the length of the string to
        // build. It is 0, and the text empty, when the item has no text or does not exist.
        const std::int32_t copied = menus_.GetMenuStringA(menu, id, buffer, MF_BYCOMMAND);
        return std::string(buffer.data(), static_cast<std::size_t>(copied));
    }

    // The order matters: the menus are built on the desktop and the recorder on the menus, and
    // members are initialised as declared and destroyed the other way round.
    FakeDesktop desktop_;
    Menus menus_{desktop_};
    testing::CallRecorder recorder_{menus_};
};

TEST_F(MenusTest, HandlesAreNonZeroDistinctAndNeverReused) {
    // Keeps the handles of all rounds, including destroyed ones, so a handle that came back in a
    // later round would be found.
    std::vector<HMENU> seen;
    for (int round = 0; round < 3; ++round) {
        // Both menus are created before the body first runs, and the popup comes first, as a
        // braced list is evaluated from left to right.
        for (const HMENU menu : {menus_.CreatePopupMenu(), menus_.CreateMenu()}) {
            EXPECT_NE(0u, menu);
            EXPECT_EQ(0, menus_.GetMenuItemCount(menu));
            EXPECT_THAT(seen, ::testing::Not(::testing::Contains(menu)));
            seen.push_back(menu);
        }
        EXPECT_EQ(2u, menus_.live_menus());
        // The last two entries are the handles of this round, the popup and then the menu bar.
        EXPECT_NE(0, menus_.DestroyMenu(seen[seen.size() - 2]));
        EXPECT_NE(0, menus_.DestroyMenu(seen.back()));
        EXPECT_EQ(0u, menus_.live_menus());
    }
    EXPECT_THAT(recorder_.misuses(), IsEmpty());
}

// Every call on a menu that is not alive answers its failure value. Handle 0, what a failed
// create answers, is no misuse; a destroyed or never-issued handle is.
TEST_F(MenusTest, CallsOnAMenuThatIsNotAliveFail) {
    const HMENU destroyed = menus_.CreatePopupMenu();
    ASSERT_NE(0, menus_.DestroyMenu(destroyed));
    // A rectangle of the right size, so that TrackPopupMenu has nothing but the handle to object
    // to.
    const std::array<std::uint8_t, kRectSize> rect{};
    const struct {
        const char* name;
        std::function<std::int64_t(HMENU)> call;
        // Wide enough to hold signed answers such as -1 as well as unsigned identifiers without
        // changing either.
        std::int64_t failure;
    } calls[] = {
        {"GetMenuItemCount", [&](HMENU h) { return menus_.GetMenuItemCount(h); }, -1},
        {"AppendMenuA", [&](HMENU h) { return menus_.AppendMenuA(h, MF_STRING, 1, "a"); }, 0},
        {"GetMenuItemID", [&](HMENU h) { return menus_.GetMenuItemID(h, 0); }, kNoMenuItem},
        {"GetMenuStringA",
         [&](HMENU h) {
             std::array<char, 8> buffer{'#', '#', '#', '#', '#', '#', '#', '#'};
             const std::int32_t answer = menus_.GetMenuStringA(h, 1, buffer, MF_BYCOMMAND);
             // Not even a NUL may be written when the menu is not alive. An item with an empty
             // text does get one, as the cases for GetMenuStringA show.
             EXPECT_THAT(buffer, ::testing::Each('#'));
             return answer;
         },
         0},
        {"ModifyMenuA", [&](HMENU h) { return menus_.ModifyMenuA(h, 1, MF_STRING, 1, "b"); }, 0},
        {"CheckMenuRadioItem",
         [&](HMENU h) { return menus_.CheckMenuRadioItem(h, 1, 1, 1, MF_BYCOMMAND); }, 0},
        {"SetMenuDefaultItem", [&](HMENU h) { return menus_.SetMenuDefaultItem(h, 1); }, 0},
        {"TrackPopupMenu",
         [&](HMENU h) { return menus_.TrackPopupMenu(h, TPM_RETURNCMD, 0, 0, 0, 7, rect); }, 0},
        {"DeleteMenu", [&](HMENU h) { return menus_.DeleteMenu(h, 0, MF_BYPOSITION); }, 0},
        {"DestroyMenu", [&](HMENU h) { return menus_.DestroyMenu(h); }, 0},
    };
    const struct {
        const char* what;
        HMENU handle;
        // Expected in the message beside the name of the call, so a destroyed handle and one never
        // issued are reported differently.
        const char* misuse; // nullptr: none recorded
    } handles[] = {
        {"no menu", 0, nullptr},
        {"a destroyed menu", destroyed, "already destroyed"},
        {"a handle never issued", destroyed + 1, "not a menu"},
    };
    for (const auto& handle : handles) {
        for (const auto& c : calls) {
            SCOPED_TRACE(std::string(c.name) + " on " + handle.what);
            // The recorder keeps its list over all 30 combinations, so each one compares with the
            // count just before it.
            const std::size_t misuses_before = recorder_.misuses().size();
            EXPECT_EQ(c.failure, c.call(handle.handle));
            if (handle.misuse == nullptr) {
                EXPECT_EQ(misuses_before, recorder_.misuses().size());
            } else {
                ASSERT_EQ(misuses_before + 1, recorder_.misuses().size());
                EXPECT_THAT(recorder_.misuses().back(), HasSubstr(c.name));
                EXPECT_THAT(recorder_.misuses().back(), HasSubstr(handle.misuse));
            }
        }
    }
    // TrackPopupMenu gave up before it asked the desktop to show anything.
    EXPECT_THAT(desktop_.menu_requests(), IsEmpty());
    EXPECT_EQ(0u, menus_.live_menus());
}

TEST_F(MenusTest, AppendedItemsKeepOrderIdentifiersAndStates) {
    const HMENU menu = menus_.CreatePopupMenu();
    EXPECT_NE(0, menus_.AppendMenuA(menu, MF_BYPOSITION, 1, "Open"));
    EXPECT_NE(0, menus_.AppendMenuA(menu, MF_SEPARATOR | MF_BYPOSITION, 2, "-"));
    // The identifier has its top bit set and must not be taken for a negative number. The length
    // of 9 passes the NUL and "after" along, so cutting the text at the NUL is the menu's work and
    // not the caller's.
    EXPECT_NE(0, menus_.AppendMenuA(menu, MF_GRAYED | MF_CHECKED, 0xFFFF'FFF0u,
                                    std::string_view("Cut\0after", 9)));
    EXPECT_NE(0, menus_.AppendMenuA(menu, MF_DISABLED, 4, ""));

    EXPECT_EQ(4, menus_.GetMenuItemCount(menu));
    // Position 4 is the first past the end. -1 and the largest integer must fail in the same way,
    // without wrapping round to an item.
    const struct {
        std::int32_t position;
        std::uint32_t id;
    } positions[] = {{0, 1},
                     {1, 2},
                     {2, 0xFFFF'FFF0u},
                     {3, 4},
                     {4, kNoMenuItem},
                     {-1, kNoMenuItem},
                     {std::numeric_limits<std::int32_t>::max(), kNoMenuItem}};
    for (const auto& p : positions) {
        SCOPED_TRACE(p.position);
        EXPECT_EQ(p.id, menus_.GetMenuItemID(menu, p.position));
    }
    const std::vector<MenuItemState> items = menus_.Items(menu);
    ASSERT_THAT(items, SizeIs(4));
    // MF_BYPOSITION says how an item is named and is no state, so nothing of it is left on the
    // item.
    EXPECT_EQ(0u, Flags(items[0]));
    EXPECT_EQ(MF_SEPARATOR, Flags(items[1]));
    EXPECT_EQ(MF_GRAYED | MF_CHECKED, Flags(items[2]));
    EXPECT_EQ(MF_DISABLED, Flags(items[3]));
    // A separator takes no text; a text ends at its first NUL.
    EXPECT_EQ("Open", items[0].text);
    EXPECT_EQ("", items[1].text);
    EXPECT_EQ("Cut", items[2].text);
    EXPECT_EQ("", items[3].text);

    EXPECT_NE(0, menus_.DestroyMenu(menu));
    EXPECT_THAT(recorder_.misuses(), IsEmpty());
}

TEST_F(MenusTest, AppendRejectsItemKindsItDoesNotHave) {
    const HMENU menu = menus_.CreatePopupMenu();
    // Flags that exist in Win32 for kinds of items this model does not offer. They are refused as
    // a misuse instead of being dropped, which would leave a plain item where another kind was
    // asked for.
    for (const std::uint32_t flags : {0x0010u /* MF_POPUP */, 0x0004u /* MF_BITMAP */,
                                      0x0100u /* MF_OWNERDRAW */, 0x4000u /* MF_RIGHTJUSTIFY */}) {
        SCOPED_TRACE(flags);
        EXPECT_EQ(0, menus_.AppendMenuA(menu, flags, 1, "x"));
        EXPECT_THAT(recorder_.misuses().back(), HasSubstr("AppendMenuA"));
    }
    EXPECT_EQ(0, menus_.GetMenuItemCount(menu));
    EXPECT_NE(0, menus_.DestroyMenu(menu));
}

TEST_F(MenusTest, GetMenuStringCopiesWhatFitsWithANul) {
    const HMENU menu = menus_.CreatePopupMenu();
    ASSERT_NE(0, menus_.AppendMenuA(menu, MF_STRING, 7, "Open file"));
    ASSERT_NE(0, menus_.AppendMenuA(menu, MF_SEPARATOR, 8, "ignored"));
    ASSERT_NE(0, menus_.AppendMenuA(menu, MF_STRING, 9, ""));
    // With a text of 9 characters and a buffer of n bytes, at most n - 1 characters are copied and
    // a NUL follows: 5 bytes give "Open" and the answer 4, 10 bytes give it all. A buffer of 0 is
    // special, as it takes nothing and answers the full length. An answer of 0 alone is ambiguous:
    // a separator writes a NUL, while an item that is not there leaves the buffer as it was.
    const struct {
        const char* what;
        std::uint32_t item;
        std::uint32_t flag;
        std::size_t buffer_size;
        std::int32_t answer;
        std::string buffer_after; // '#' is a byte left as it was
    } cases[] = {
        {"a buffer of 0 answers the length", 7, MF_BYCOMMAND, 0, 9, ""},
        {"a buffer of 1 holds only the NUL", 7, MF_BYCOMMAND, 1, 0, std::string(1, '\0')},
        {"a short buffer", 7, MF_BYCOMMAND, 5, 4, std::string("Open\0", 5)},
        {"one short of the NUL", 7, MF_BYCOMMAND, 9, 8, std::string("Open fil\0", 9)},
        {"an exact fit", 7, MF_BYCOMMAND, 10, 9, std::string("Open file\0", 10)},
        {"room to spare", 7, MF_BYCOMMAND, 12, 9, std::string("Open file\0#", 11) + "#"},
        {"by position", 0, MF_BYPOSITION, 12, 9, std::string("Open file\0#", 11) + "#"},
        {"a separator", 8, MF_BYCOMMAND, 4, 0, std::string("\0###", 4)},
        {"an empty text", 9, MF_BYCOMMAND, 4, 0, std::string("\0###", 4)},
        {"no such identifier", 10, MF_BYCOMMAND, 4, 0, "####"},
        {"no such position", 3, MF_BYPOSITION, 4, 0, "####"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The whole buffer is compared afterwards, marks included, so a byte written behind the
        // NUL would show.
        std::string buffer(c.buffer_size, '#');
        EXPECT_EQ(c.answer, menus_.GetMenuStringA(menu, c.item, buffer, c.flag));
        EXPECT_EQ(c.buffer_after, buffer);
    }
    EXPECT_NE(0, menus_.DestroyMenu(menu));
    EXPECT_THAT(recorder_.misuses(), IsEmpty());
}

TEST_F(MenusTest, ModifyReplacesIdentifierTextAndStatesButKeepsTheDefault) {
    const HMENU menu = PopupWith({1, 2, 3});
    // Sets up what the changes below must remove or keep: a plain check on item 2, and a radio
    // mark and the default on item 3.
    ASSERT_NE(0, menus_.ModifyMenuA(menu, 2, MF_CHECKED, 2, "item 2"));
    ASSERT_NE(0, menus_.CheckMenuRadioItem(menu, 3, 3, 3, MF_BYCOMMAND));
    ASSERT_NE(0, menus_.SetMenuDefaultItem(menu, 3));

    // Without MF_BYPOSITION the second argument is an identifier. The item found as 2 becomes 20
    // and stays where it was.
    EXPECT_NE(0, menus_.ModifyMenuA(menu, 2, MF_GRAYED | MF_DISABLED, 20, "Twenty"));
    EXPECT_NE(0, menus_.ModifyMenuA(menu, 3, MF_CHECKED, 3, "Three"));
    EXPECT_NE(0, menus_.ModifyMenuA(menu, 0, MF_SEPARATOR | MF_BYPOSITION, 10, "gone"));
    // Item 2 has been called 20 since the change above, and position 3 is one past the last of
    // three items. Both calls fail without being misuses.
    EXPECT_EQ(0, menus_.ModifyMenuA(menu, 2, MF_STRING, 2, "no longer there"));
    EXPECT_EQ(0, menus_.ModifyMenuA(menu, 3, MF_BYPOSITION, 4, "past the end"));

    const std::vector<MenuItemState> items = menus_.Items(menu);
    ASSERT_THAT(items, SizeIs(3));
    EXPECT_THAT(Ids(items), ElementsAre(10u, 20u, 3u));
    EXPECT_EQ(MF_SEPARATOR, Flags(items[0]));
    EXPECT_EQ("", items[0].text);
    // The check asked for before is gone, as nothing asked for it again.
    EXPECT_EQ(MF_GRAYED | MF_DISABLED, Flags(items[1]));
    EXPECT_EQ("Twenty", items[1].text);
    // Checked again, but as a plain check: the radio mark is gone, the default stays.
    EXPECT_EQ(MF_CHECKED, Flags(items[2]));
    EXPECT_FALSE(items[2].radio);
    EXPECT_TRUE(items[2].is_default);
    EXPECT_EQ("Three", items[2].text);

    EXPECT_NE(0, menus_.DestroyMenu(menu));
    EXPECT_THAT(recorder_.misuses(), IsEmpty());
}

TEST_F(MenusTest, RadioMarkMovesWithinItsRangeOnly) {
    const struct {
        const char* what;
        // Identifiers or positions, as flags says. The item named by check gets the mark and the
        // others from first to last lose theirs.
        std::uint32_t first, last, check, flags;
        bool answer;
        std::vector<std::uint32_t> marked; // the identifiers with a radio mark afterwards
        std::vector<std::uint32_t> checked;
    } cases[] = {
        {"identifiers 10 to 12", 10, 12, 11, MF_BYCOMMAND, true, {11}, {11, 20}},
        {"a range of one", 12, 12, 12, MF_BYCOMMAND, true, {10, 12}, {10, 12, 20}},
        {"positions 0 to 3", 0, 3, 3, MF_BYPOSITION, true, {20}, {20}},
        {"check outside the range", 10, 11, 12, MF_BYCOMMAND, false, {10}, {10, 20}},
        {"check names no item", 10, 15, 15, MF_BYCOMMAND, false, {10}, {10, 20}},
        {"position past the end", 0, 9, 4, MF_BYPOSITION, false, {10}, {10, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const HMENU menu = PopupWith({10, 11, 12, 20});
        // Each case starts with a radio mark on 10 and a plain check on 20. Marking 11 in the
        // range 10 to 12 clears 10 and leaves 20 alone, being outside the range. Over positions 0
        // to 3 the plain check on 20 turns into a radio mark.
        ASSERT_NE(0, menus_.CheckMenuRadioItem(menu, 10, 10, 10, MF_BYCOMMAND));
        ASSERT_NE(0, menus_.ModifyMenuA(menu, 20, MF_CHECKED, 20, "item 20"));

        // When the call fails, the mark on 10 must still be there: the item to be marked is looked
        // up before the others are cleared.
        EXPECT_EQ(c.answer,
                  menus_.CheckMenuRadioItem(menu, c.first, c.last, c.check, c.flags) != 0);
        std::vector<std::uint32_t> marked;
        std::vector<std::uint32_t> checked;
        for (const MenuItemState& item : menus_.Items(menu)) {
            if (item.radio) {
                marked.push_back(item.id);
            }
            if (item.checked) {
                checked.push_back(item.id);
            }
        }
        EXPECT_EQ(c.marked, marked);
        EXPECT_EQ(c.checked, checked);
        EXPECT_NE(0, menus_.DestroyMenu(menu));
    }
    EXPECT_THAT(recorder_.misuses(), IsEmpty());
}

TEST_F(MenusTest, OneDefaultItemAtMost) {
    const HMENU menu = PopupWith({5, 6, 7});
    // Collects every default item instead of stopping at the first, so a second one would be
    // noticed.
    const auto defaults = [&] {
        std::vector<std::uint32_t> ids;
        for (const MenuItemState& item : menus_.Items(menu)) {
            if (item.is_default) {
                ids.push_back(item.id);
            }
        }
        return ids;
    };
    EXPECT_NE(0, menus_.SetMenuDefaultItem(menu, 6));
    EXPECT_THAT(defaults(), ElementsAre(6u));
    // The last argument 1 makes 2 a position, which is item 7, and item 6 loses the default.
    // Without that argument the number is an identifier.
    EXPECT_NE(0, menus_.SetMenuDefaultItem(menu, 2, 1));
    EXPECT_THAT(defaults(), ElementsAre(7u));
    // There is no identifier 8 and no position 3. A failed call must not take the default away
    // from item 7.
    EXPECT_EQ(0, menus_.SetMenuDefaultItem(menu, 8));
    EXPECT_EQ(0, menus_.SetMenuDefaultItem(menu, 3, 1));
    EXPECT_THAT(defaults(), ElementsAre(7u));
    // This value stands for no item: it clears the default and counts as success, unlike an
    // identifier the menu does not hold.
    EXPECT_NE(0, menus_.SetMenuDefaultItem(menu, 0xFFFF'FFFF));
    EXPECT_THAT(defaults(), IsEmpty());
    EXPECT_NE(0, menus_.DestroyMenu(menu));
    EXPECT_THAT(recorder_.misuses(), IsEmpty());
}

TEST_F(MenusTest, TrackShowsTheItemsWithTheirStatesAtThePoint) {
    const HMENU menu = menus_.CreatePopupMenu();
    ASSERT_NE(0, menus_.AppendMenuA(menu, MF_STRING, 1, "Open"));
    ASSERT_NE(0, menus_.AppendMenuA(menu, MF_SEPARATOR, 2, "-"));
    ASSERT_NE(0, menus_.AppendMenuA(menu, MF_GRAYED | MF_DISABLED, 3, "Cut"));
    ASSERT_NE(0, menus_.AppendMenuA(menu, MF_CHECKED, 4, "Wrap"));
    ASSERT_NE(0, menus_.AppendMenuA(menu, MF_STRING, 5, "Unix"));
    ASSERT_NE(0, menus_.CheckMenuRadioItem(menu, 5, 5, 5, MF_BYCOMMAND));
    ASSERT_NE(0, menus_.SetMenuDefaultItem(menu, 1));
    const std::array<std::uint8_t, kRectSize> rect{};

    // The desktop's answer has to be scripted before the call, as TrackPopupMenu returns the
    // choice at once.
    desktop_.ScriptMenuChoice(4);
    // A negative x and a y above 32767 show that the coordinates reach the desktop whole and are
    // not cut to 16 bits.
    EXPECT_EQ(4, menus_.TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, -30, 40000, 0, 0x0A0B,
                                       rect));
    // 0 means that nothing was chosen. It is passed on without a misuse, although the menu holds
    // no item 0. The call also shows that an empty rectangle is accepted beside one of kRectSize
    // bytes.
    desktop_.ScriptMenuChoice(0);
    EXPECT_EQ(0, menus_.TrackPopupMenu(menu, TPM_RETURNCMD, 1, 2, 0, 0x0A0B, {}));

    ASSERT_THAT(desktop_.menu_requests(), SizeIs(2));
    const PopupMenuRequest& request = desktop_.menu_requests()[0];
    EXPECT_EQ(0x0A0Bu, request.owner_window);
    EXPECT_EQ(-30, request.x);
    EXPECT_EQ(40000, request.y);
    std::vector<std::string> items;
    for (const PopupMenuItem& item : request.items) {
        std::ostringstream shown;
        // All states of an item go into one line, so a failure shows the whole item and a state
        // that was set by mistake cannot slip through.
        shown << item.id << " '" << item.text << "' sep " << item.separator << " gray "
              << item.grayed << " dis " << item.disabled << " chk " << item.checked << " radio "
              << item.radio << " def " << item.is_default;
        items.push_back(shown.str());
    }
    // Item 5 was appended without a state: CheckMenuRadioItem gave it the check and the radio mark
    // together. The separator arrives with its text dropped.
    EXPECT_THAT(items, ElementsAre("1 'Open' sep 0 gray 0 dis 0 chk 0 radio 0 def 1",
                                   "2 '' sep 1 gray 0 dis 0 chk 0 radio 0 def 0",
                                   "3 'Cut' sep 0 gray 1 dis 1 chk 0 radio 0 def 0",
                                   "4 'Wrap' sep 0 gray 0 dis 0 chk 1 radio 0 def 0",
                                   "5 'Unix' sep 0 gray 0 dis 0 chk 1 radio 1 def 0"));
    EXPECT_NE(0, menus_.DestroyMenu(menu));
    EXPECT_THAT(recorder_.misuses(), IsEmpty());
}

TEST_F(MenusTest, TrackNeverAnswersAnItemThatCannotBeChosen) {
    const HMENU menu = menus_.CreatePopupMenu();
    ASSERT_NE(0, menus_.AppendMenuA(menu, MF_STRING, 1, "Open"));
    ASSERT_NE(0, menus_.AppendMenuA(menu, MF_SEPARATOR, 2, "-"));
    ASSERT_NE(0, menus_.AppendMenuA(menu, MF_GRAYED, 3, "Grayed"));
    ASSERT_NE(0, menus_.AppendMenuA(menu, MF_DISABLED, 4, "Disabled"));
    // Two items share identifier 5 and the grayed one comes first. The answer may be refused only
    // if no item with that identifier can be chosen, so the search must not stop at the first.
    ASSERT_NE(0, menus_.AppendMenuA(menu, MF_GRAYED, 5, "Twin, grayed"));
    ASSERT_NE(0, menus_.AppendMenuA(menu, MF_STRING, 5, "Twin, enabled"));
    const struct {
        const char* what;
        // What the desktop claims was chosen, as against answer, which is what the caller may be
        // told.
        std::uint32_t desktop_answer;
        std::int32_t answer;
        const char* misuse; // nullptr: none recorded
    } cases[] = {
        {"an enabled item", 1, 1, nullptr},
        {"a separator", 2, 0, "separator"},
        {"a grayed item", 3, 0, "grayed"},
        {"a disabled item", 4, 0, "disabled"},
        {"an identifier also held by an enabled item", 5, 5, nullptr},
        {"an identifier the menu does not hold", 6, 0, "does not hold"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t misuses_before = recorder_.misuses().size();
        desktop_.ScriptMenuChoice(c.desktop_answer);
        EXPECT_EQ(c.answer, menus_.TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, 1, {}));
        if (c.misuse == nullptr) {
            EXPECT_EQ(misuses_before, recorder_.misuses().size());
        } else {
            ASSERT_EQ(misuses_before + 1, recorder_.misuses().size());
            EXPECT_THAT(recorder_.misuses().back(), HasSubstr(c.misuse));
        }
    }
    EXPECT_NE(0, menus_.DestroyMenu(menu));
}

TEST_F(MenusTest, TrackRefusesWhatItCannotShow) {
    const HMENU popup = PopupWith({1});
    // The bar gets an item, so the refusal below is due to its kind and not to its being empty.
    const HMENU bar = menus_.CreateMenu();
    ASSERT_NE(0, menus_.AppendMenuA(bar, MF_STRING, 1, "File"));
    const std::array<std::uint8_t, kRectSize> rect{};
    // One byte short of a rectangle, 15 instead of 16, which is the number the misuse must name.
    const std::array<std::uint8_t, kRectSize - 1> short_rect{};
    const struct {
        const char* what;
        HMENU menu;
        std::uint32_t flags;
        std::int32_t reserved;
        std::span<const std::uint8_t> rect;
        const char* misuse;
    } cases[] = {
        {"a menu bar", bar, TPM_RETURNCMD, 0, rect, "menu bar"},
        {"no TPM_RETURNCMD", popup, TPM_RIGHTBUTTON, 0, rect, "TPM_RETURNCMD"},
        {"TPM_NONOTIFY", popup, TPM_RETURNCMD | 0x0080, 0, rect, "0x00000080"},
        {"a reserved value", popup, TPM_RETURNCMD, 1, rect, "nReserved"},
        {"a short rectangle", popup, TPM_RETURNCMD, 0, short_rect, "15 bytes"},
    };
    // Each case breaks one rule and keeps the others, so the recorded text shows which check
    // refused it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(0, menus_.TrackPopupMenu(c.menu, c.flags, 0, 0, c.reserved, 1, c.rect));
        EXPECT_THAT(recorder_.misuses().back(), HasSubstr(c.misuse));
    }
    // One misuse for each case and no more. The desktop must not have been asked, since the checks
    // come before the menu is shown.
    EXPECT_THAT(recorder_.misuses(), SizeIs(std::size(cases)));
    EXPECT_THAT(desktop_.menu_requests(), IsEmpty());
    EXPECT_NE(0, menus_.DestroyMenu(popup));
    EXPECT_NE(0, menus_.DestroyMenu(bar));
}

TEST_F(MenusTest, CursorPositionIsWrittenAsSignedLittleEndianPoint) {
    // The point is x and then y, four bytes each with the low byte first. For example y = -2 is
    // 0xFFFF'FFFE and is written as FE FF FF FF.
    const struct {
        ScreenPoint cursor;
        std::array<std::uint8_t, kPointSize> bytes;
    } cases[] = {
        {{0x0102'0304, 0x0A0B'0C0D}, {0x04, 0x03, 0x02, 0x01, 0x0D, 0x0C, 0x0B, 0x0A}},
        {{-1, -2}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF}},
        {{std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()},
         {0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.cursor.x << ", " << c.cursor.y);
        desktop_.SetCursor(c.cursor);
        std::array<std::uint8_t, kPointSize> point;
        point.fill(0xEE);
        EXPECT_NE(0, menus_.GetCursorPos(point));
        EXPECT_THAT(point, ElementsAreArray(c.bytes));
    }
    EXPECT_THAT(recorder_.misuses(), IsEmpty());

    // One byte too many is refused as well: the size must match exactly, and a refused buffer is
    // left untouched.
    std::array<std::uint8_t, kPointSize + 1> wrong;
    wrong.fill(0xEE);
    EXPECT_EQ(0, menus_.GetCursorPos(wrong));
    EXPECT_THAT(wrong, ::testing::Each(0xEE));
    EXPECT_THAT(recorder_.misuses(), ElementsAre(HasSubstr("GetCursorPos")));
    // Only the calls with a buffer of the right size read the cursor, so the size is checked
    // before the desktop is asked.
    EXPECT_EQ(static_cast<int>(std::size(cases)), desktop_.cursor_reads());
}

TEST_F(MenusTest, ForegroundAndPostedMessagesAreRecorded) {
    EXPECT_NE(0, menus_.SetForegroundWindow(0x0A0B));
    EXPECT_NE(0, menus_.PostMessageA(0x0A0B, WM_NULL, 0, 0));
    // wParam is unsigned and lParam signed. The largest value and a negative one show that both
    // are recorded without being changed.
    EXPECT_NE(0, menus_.PostMessageA(0x0C0D, 0x0111, 0xFFFF'FFFF, -5));
    EXPECT_THAT(recorder_.foreground_calls(), ElementsAre(0x0A0Bu));
    ASSERT_THAT(recorder_.posted_messages(), SizeIs(2));
    const PostedMessage& second = recorder_.posted_messages()[1];
    EXPECT_EQ(0x0C0Du, second.hWnd);
    EXPECT_EQ(0x0111u, second.Msg);
    EXPECT_EQ(0xFFFF'FFFFu, second.wParam);
    EXPECT_EQ(-5, second.lParam);
}

TEST_F(MenusTest, DeleteRemovesOneItemByPositionOrIdentifier) {
    const HMENU menu = PopupWith({1, 2, 3, 4});
    // Position 1 is item 2, since positions start at 0. The items behind it move up, so position 1
    // then holds item 3.
    EXPECT_NE(0, menus_.DeleteMenu(menu, 1, MF_BYPOSITION));
    EXPECT_THAT(Ids(menus_.Items(menu)), ElementsAre(1u, 3u, 4u));
    EXPECT_NE(0, menus_.DeleteMenu(menu, 4, MF_BYCOMMAND));
    EXPECT_THAT(Ids(menus_.Items(menu)), ElementsAre(1u, 3u));
    EXPECT_EQ("item 3", Text(menu, 3));
    // Two items are left, so position 2 is past the end, and identifier 4 has already been
    // deleted. Naming an item that is not there is an ordinary failure and no misuse.
    EXPECT_EQ(0, menus_.DeleteMenu(menu, 2, MF_BYPOSITION));
    EXPECT_EQ(0, menus_.DeleteMenu(menu, 4, MF_BYCOMMAND));
    // The same position twice: deleting item 1 moves item 3 to position 0. The third call finds
    // the menu empty and fails.
    EXPECT_NE(0, menus_.DeleteMenu(menu, 0, MF_BYPOSITION));
    EXPECT_NE(0, menus_.DeleteMenu(menu, 0, MF_BYPOSITION));
    EXPECT_EQ(0, menus_.DeleteMenu(menu, 0, MF_BYPOSITION));
    EXPECT_EQ(0, menus_.GetMenuItemCount(menu));
    EXPECT_THAT(recorder_.misuses(), IsEmpty());

    EXPECT_NE(0, menus_.DestroyMenu(menu));
    // Unlike deleting an absent item, destroying a menu twice is a misuse.
    EXPECT_EQ(0, menus_.DestroyMenu(menu));
    EXPECT_THAT(recorder_.misuses(), ElementsAre(HasSubstr("already destroyed")));
    EXPECT_EQ(0u, menus_.live_menus());
}

TEST(MemoryCopyTest, CopiesLittleEndianBytesOverTheIntegersLowBytes) {
    // Only the first length bytes of source replace the integer's low bytes, and the others keep
    // the value from before. Two bytes 34 12 over -1, which is 0xFFFF'FFFF, give 0xFFFF'1234; the
    // two 99 bytes behind them must not be read into the result.
    const struct {
        std::array<std::uint8_t, 4> source;
        std::size_t length;
        std::int32_t before;
        std::int32_t after;
    } cases[] = {
        {{0x78, 0x56, 0x34, 0x12}, 4, 0, 0x1234'5678},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 4, 0, -1},
        {{0x00, 0x00, 0x00, 0x80}, 4, 0, std::numeric_limits<std::int32_t>::min()},
        {{0xCE, 0xFF, 0xFF, 0xFF}, 4, 7, -50},
        {{0x34, 0x12, 0x99, 0x99}, 2, -1, static_cast<std::int32_t>(0xFFFF'1234u)},
        {{0x99, 0x99, 0x99, 0x99}, 0, 0x0102'0304, 0x0102'0304},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.after << " from " << c.length << " bytes");
        // Starts from a different value in each kind of case, so a copy that cleared the integer
        // first would fail for the lengths 2 and 0.
        std::int32_t destination = c.before;
        RtlMoveMemory(destination, c.source, c.length);
        EXPECT_EQ(c.after, destination);
    }
}

} // namespace
} // namespace tarvel::platform
