/*
 * Checks the sorted list box against simple models, and the text comparison that decides its
 * order. The list tests add items, compare the index each insertion returns with the place the
 * item really has, and follow item data as later items shift it. The order tests pin down how
 * letter case, other bytes and length decide, first on short texts and then against a byte-by-byte
 * reference. The random tests use fixed seeds, so a failure comes back on the next run.
 */
#include "platform/list_order.h"
#include "ui/list_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>

#include <string>
#include <vector>

namespace tarvel::ui {
namespace {

using platform::CompareNoCase;
using platform::EqualNoCase;

TEST(ListBoxTest, KeepsItsItemsInCaseInsensitiveOrderAndTellsWhereEachLanded) {
    ListBox list;
    std::vector<std::int64_t> places;
    // The listener reads last_change() while it is being called, so the list must have recorded
    // the change before it signals it.
    list.Changed.Connect([&] { places.push_back(list.last_change().index); });
    // Each answer and each change names the index the item really has after the insertion.
    for (const char* text : {"b", "C", "a", "B", "ä", "A"}) {
        const std::int64_t index = list.AddItem(text);
        ASSERT_EQ(text, list.item(index));
        ASSERT_EQ(index, places.back());
    }
    // An item equal but for case goes after those already there: "B" lands at 2 behind "b", and
    // "A" at 1 behind "a". "ä" comes last because its bytes lie above the ASCII letters.
    EXPECT_EQ((std::vector<std::string>{"a", "A", "b", "B", "C", "ä"}), list.items());
    list.Clear();
    EXPECT_EQ(0, list.count());
    EXPECT_EQ(ListBox::Change::Kind::kCleared, list.last_change().kind);
}

// Thousands of items cross many chunk splits; order, indices and equal items' order must hold.
TEST(ListBoxTest, ManyItemsKeepTheOrderOfASortedInsertion) {
    std::mt19937 random(11);
    ListBox list;
    std::vector<std::string> model;
    for (int i = 0; i < 5000; ++i) {
        // Three letters in two cases with 300 numbers give at most 900 texts that differ beyond
        // case, so 5000 items are bound to contain many equal ones.
        std::string text = std::string(1, static_cast<char>("aAbBcC"[random() % 6])) +
                           std::to_string(random() % 300);
        // upper_bound finds the place behind all equal items, which is the rule the list has to
        // follow.
        const auto place = std::upper_bound(
            model.begin(), model.end(), text,
            [](const std::string& a, const std::string& b) { return CompareNoCase(a, b) < 0; });
        // Taken before the insertion, which invalidates the iterator.
        const auto expected = place - model.begin();
        model.insert(place, text);
        ASSERT_EQ(expected, list.AddItem(text));
    }
    EXPECT_EQ(model, list.items());
    for (std::int64_t i = 0; i < list.count(); i += 97) {
        EXPECT_EQ(model[static_cast<std::size_t>(i)], list.item(i));
    }
    // With false the list doesn't sort, and items stay in the order they were added.
    ListBox unsorted(false);
    for (const char* text : {"b", "a", "c"}) {
        unsorted.AddItem(text);
    }
    EXPECT_EQ((std::vector<std::string>{"b", "a", "c"}), unsorted.items());
}

// Each item's data stays with its text while later items land before it and chunks split.
TEST(ListBoxTest, ItemDataFollowsItsItemAcrossInsertionsAndSplits) {
    std::mt19937 random(5);
    ListBox list;
    for (std::uint32_t i = 0; i < 3000; ++i) {
        // The text carries the same number as the data, as in "4821#17" with data 17, so each pair
        // can be checked wherever it lands.
        list.AddItem(std::to_string(random() % 100000) + "#" + std::to_string(i), i);
    }
    for (std::int64_t i = 0; i < list.count(); i += 2) {
        // Changes every second position. The numbers added are below 3000, so a changed value
        // can't be mistaken for another item's unchanged one.
        list.SetItemData(i, list.item_data(i) + 1'000'000);
    }
    for (std::int64_t i = 0; i < list.count(); ++i) {
        const std::string& text = list.item(i);
        const auto added = static_cast<std::uint32_t>(std::stoul(text.substr(text.find('#') + 1)));
        ASSERT_EQ(i % 2 == 0 ? added + 1'000'000 : added, list.item_data(i)) << text;
    }
    list.Clear();
    list.AddItem("x");
    // An item added without data starts at 0 and takes nothing over from the cleared items.
    EXPECT_EQ(0U, list.item_data(0));
}

TEST(ListOrderTest, FoldsAsciiLettersOnly) {
    EXPECT_EQ(0, CompareNoCase("ABC", "abc"));
    EXPECT_LT(CompareNoCase("ab", "abc"), 0);
    // By plain bytes 'B' (66) would come before 'a' (97); folding makes it 'b' (98).
    EXPECT_LT(CompareNoCase("a", "B"), 0);
    EXPECT_LT(CompareNoCase("_", "A"), 0); // letters fold to lower case: '_' (95) before 'a'
    EXPECT_FALSE(EqualNoCase("Ä", "ä"));
}

// Long equal stretches are passed a word at a time: a difference in letter case or in a byte
// at any offset, of any length, still decides as it does byte by byte.
TEST(ListOrderTest, LongTextsCompareAsByteByByte) {
    const auto reference = [](std::string_view a, std::string_view b) {
        const auto fold = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
            // Compared as unsigned, since '\xe4' would be negative where char is signed and would
            // sort before the letters.
            const auto x = static_cast<unsigned char>(fold(a[i]));
            const auto y = static_cast<unsigned char>(fold(b[i]));
            if (x != y) {
                return x < y ? -1 : 1;
            }
        }
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    };
    const std::string base = "include/c++/12/bits/stl_algo.h";
    for (std::size_t at = 0; at < base.size(); ++at) {
        // The replacements cover a letter in the other case, one near the end of the alphabet, a
        // sign between the two cases, a byte above ASCII and a zero byte, which must not end the
        // text.
        for (const char replacement : {'B', 'z', '_', '\xe4', '\0'}) {
            std::string other = base;
            other[at] = replacement;
            // The shorter length makes the changed byte the last one; the full length puts equal
            // text behind it.
            for (const std::size_t length : {at + 1, base.size()}) {
                const std::string_view a(base.data(), length);
                const std::string_view b(other.data(), length);
                SCOPED_TRACE(::testing::Message() << "at " << at << ", length " << length
                                                  << ", byte " << int{replacement});
                EXPECT_EQ(reference(a, b), CompareNoCase(a, b));
                EXPECT_EQ(reference(b, a), CompareNoCase(b, a));
                EXPECT_EQ(0, CompareNoCase(a.substr(0, at), b.substr(0, at)));
                // A text that is the start of another comes first even when the next byte is zero,
                // and the result is exactly -1, not just negative.
                EXPECT_EQ(-1, CompareNoCase(a.substr(0, at), b));
            }
        }
    }
    EXPECT_EQ(0, CompareNoCase("INCLUDE/LINUX/IF_ETHER.H", "include/linux/if_ether.h"));
}

} // namespace
} // namespace tarvel::ui
