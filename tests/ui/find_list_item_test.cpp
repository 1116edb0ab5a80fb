/*
 * Checks how list and combo boxes are searched by window handle, both with raw find and length
 * messages and through FindListItem, which builds on them. Each test fills a ListBox, registers it
 * with a WindowRegistry and uses the handle it gets back; answers are item indexes or text
 * lengths, with LB_ERR or -1 for no result. Small lists pin single rules, random lists are
 * compared with a plain model search, and a forwarder shows which messages FindListItem sends.
 */
#include "platform/list_order.h"
#include "platform/window_registry.h"
#include "ui/list_box.h"
#include "ui/mod_forms.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tarvel::ui {
namespace {

using platform::CB_FINDSTRING;
using platform::CB_FINDSTRINGEXACT;
using platform::CB_GETLBTEXTLEN;
using platform::LB_ERR;
using platform::LB_FINDSTRING;
using platform::LB_FINDSTRINGEXACT;
using platform::LB_GETTEXTLEN;
using platform::WindowRegistry;

class ListMessagesTest : public ::testing::Test {
protected:
    platform::HWND Make(ListBox& list, const std::vector<std::string>& items,
                        WindowRegistry::Kind kind = WindowRegistry::Kind::kListBox) {
        for (const std::string& item : items) {
            list.AddItem(item);
        }
        return windows_.Register(list, kind);
    }

    WindowRegistry windows_;
};

TEST_F(ListMessagesTest, FindListItemPassesOverLongerItemsAndNeverWrapsBack) {
    ListBox unsorted(false);
    const platform::HWND list = Make(unsorted, {"abcd", "AB"});
    // Mode 1 wants a prefix match of the same length: "abcd" at 0 begins with "ab" but has 4
    // characters, so the search goes on to "AB" at 1.
    EXPECT_EQ(1, FindListItem(windows_, list, "ab", 0, 1, false));
    // The only match lies before startIndex. The find message itself wraps round to the top, so
    // FindListItem has to turn that hit into -1.
    EXPECT_EQ(-1, FindListItem(windows_, list, "abcd", 1, 1, false));
    EXPECT_EQ(0, FindListItem(windows_, list, "ABCD", 0, 1, false));
    // Any other mode is the exact search, letter case ignored, from startIndex on.
    EXPECT_EQ(1, FindListItem(windows_, list, "ab", 0, 0, false));
    EXPECT_EQ(1, FindListItem(windows_, list, "aB", 1, 7, false));
    EXPECT_EQ(-1, FindListItem(windows_, list, "abcd", 1, 0, false));
    EXPECT_EQ(-1, FindListItem(windows_, list, "abc", 0, 0, false));

    ListBox empty;
    const platform::HWND none = Make(empty, {});
    for (std::int32_t mode : {0, 1}) {
        EXPECT_EQ(-1, FindListItem(windows_, none, "a", 0, mode, false));
    }
}

TEST_F(ListMessagesTest, TheComboTwinsAnswerTheSameForACombo) {
    ListBox items(false);
    const platform::HWND combo = Make(items, {"abcd", "AB"}, WindowRegistry::Kind::kComboBox);
    EXPECT_EQ(1, FindListItem(windows_, combo, "ab", 0, 1, true));
    EXPECT_EQ(0, windows_.SendMessageA(combo, CB_FINDSTRING, -1, "a"));
    EXPECT_EQ(1, windows_.SendMessageA(combo, CB_FINDSTRINGEXACT, -1, "ab"));
    EXPECT_EQ(4, windows_.SendMessageA(combo, CB_GETLBTEXTLEN, 0, nullptr));
    // A combo box does not answer the list-box messages, nor a list box the combo ones.
    EXPECT_EQ(LB_ERR, windows_.SendMessageA(combo, LB_FINDSTRING, -1, "a"));
    EXPECT_EQ(-1, FindListItem(windows_, combo, "ab", 0, 1, false));
}

TEST_F(ListMessagesTest, TheLengthMessageAnswersTheTextsLength) {
    ListBox list;
    // The default list is sorted, so the empty text moves to index 0 and the lengths read 0, 1, 3.
    const platform::HWND handle = Make(list, {"a", "bcd", ""});
    EXPECT_EQ(0, windows_.SendMessageA(handle, LB_GETTEXTLEN, 0, nullptr));
    EXPECT_EQ(1, windows_.SendMessageA(handle, LB_GETTEXTLEN, 1, nullptr));
    EXPECT_EQ(3, windows_.SendMessageA(handle, LB_GETTEXTLEN, 2, nullptr));
    EXPECT_EQ(LB_ERR, windows_.SendMessageA(handle, LB_GETTEXTLEN, 3, nullptr));
    // Here -1 is just a bad index; only the find messages take it to mean the whole list.
    EXPECT_EQ(LB_ERR, windows_.SendMessageA(handle, LB_GETTEXTLEN, -1, nullptr));
    EXPECT_EQ(LB_ERR, windows_.SendMessageA(handle + 1, LB_GETTEXTLEN, 0, nullptr));
    EXPECT_EQ(LB_ERR, windows_.SendMessageA(handle, 0x0180, 0, nullptr)); // LB_ADDSTRING
}

// The find messages as published, item by item: after wParam to the end, then from the top up to
// and including wParam; the whole list for -1.
std::int32_t ModelFind(const std::vector<std::string>& items, std::int32_t after,
                       const std::string& text, bool prefix) {
    const auto count = static_cast<std::int32_t>(items.size());
    // With 4 items, after = 1 starts at 2 and visits 2, 3, 0, 1. For after = 3 the start is 4,
    // which the remainder below brings back to 0. An empty list never enters the loop, so nothing
    // is divided by zero.
    const std::int32_t start = after < 0 || after >= count ? 0 : after + 1;
    for (std::int32_t step = 0; step < count; ++step) {
        const std::int32_t i = (start + step) % count;
        const std::string& item = items[static_cast<std::size_t>(i)];
        if (prefix ? platform::StartsWithNoCase(item, text) : platform::EqualNoCase(item, text)) {
            return i;
        }
    }
    return LB_ERR;
}

// A sorted list answers by halving; it must agree with the item-by-item search everywhere.
TEST_F(ListMessagesTest, FindMessagesAgreeWithTheItemByItemSearch) {
    // A fixed seed gives the same lists and probes on every run, so a failure can be repeated.
    std::mt19937 random(5);
    // Few letters in both cases make duplicates and shared prefixes common. In ASCII "_" lies
    // between the capitals and the small letters, so its sorted place depends on which way case is
    // folded.
    const std::vector<std::string> pieces = {"a", "A", "b", "B", "ab", "Ab", "ba", "", "_"};
    auto word = [&] {
        std::string text;
        for (std::size_t n = random() % 4; n > 0; --n) {
            text += pieces[random() % pieces.size()];
        }
        return text;
    };
    for (int round = 0; round < 300; ++round) {
        for (bool sorted : {true, false}) {
            ListBox list(sorted);
            const std::size_t size = random() % 40;
            for (std::size_t i = 0; i < size; ++i) {
                list.AddItem(word());
            }
            const platform::HWND handle = windows_.Register(list, WindowRegistry::Kind::kListBox);
            // Read back from the list, not kept from the words added, because a sorted list
            // reorders them and the model must use the same indexes.
            const std::vector<std::string> items = list.items();
            for (int probe = 0; probe < 20; ++probe) {
                const std::string text = word();
                // Runs from -1 to size: for 3 items that is -1 to 3, so both the whole-list value
                // and one index past the end are probed.
                const auto after = static_cast<std::int32_t>(random() % (size + 2)) - 1;
                SCOPED_TRACE((sorted ? "sorted, after " : "unsorted, after ") +
                             std::to_string(after) + ", text '" + text + "'");
                EXPECT_EQ(ModelFind(items, after, text, true),
                          windows_.SendMessageA(handle, LB_FINDSTRING, after, text.c_str()));
                EXPECT_EQ(ModelFind(items, after, text, false),
                          windows_.SendMessageA(handle, LB_FINDSTRINGEXACT, after, text.c_str()));
            }
            // The registry belongs to the fixture and outlives list, which ends with this block.
            windows_.Unregister(handle);
        }
    }
}

TEST_F(ListMessagesTest, AForwardedWindowIsAnsweredByItsForwarderUntilItIsGivenBack) {
    ListBox list(false);
    const platform::HWND window = Make(list, {"abcd", "AB"});
    std::vector<std::string> seen;
    // A stand-in for a real list control that holds the same items in another order.
    windows_.Forward(window,
                     [&seen](std::uint32_t message, std::int32_t wParam,
                             const char* lParam) -> platform::LRESULT {
                         seen.push_back(std::to_string(message) + " " + std::to_string(wParam) +
                                        " " + (lParam != nullptr ? lParam : "-"));
                         if (message == LB_FINDSTRING) {
                             return wParam < 0 ? 0 : LB_ERR;
                         }
                         return message == LB_GETTEXTLEN && wParam == 0 ? 2 : LB_ERR;
                     });
    EXPECT_EQ(0, FindListItem(windows_, window, "ab", 0, 1, false));
    // startIndex 0 is sent as wParam -1, since the message searches after the given item. The hit
    // at 0 has length 2, the same as "ab", so no second find follows.
    EXPECT_EQ((std::vector<std::string>{std::to_string(LB_FINDSTRING) + " -1 ab",
                                        std::to_string(LB_GETTEXTLEN) + " 0 -"}),
              seen);

    windows_.Forward(window, {});
    EXPECT_EQ(1, FindListItem(windows_, window, "ab", 0, 1, false));
    // Still the two messages from before: the list's own items gave the answer 1.
    EXPECT_EQ(2U, seen.size());
    // Forwarding an unknown window changes nothing.
    windows_.Forward(0x7777, [](std::uint32_t, std::int32_t, const char*) { return 5; });
    EXPECT_EQ(LB_ERR, windows_.SendMessageA(0x7777, LB_FINDSTRING, -1, "a"));
}

} // namespace
} // namespace tarvel::ui
