#include "ui/input_list.h"
#include "ui/list_box.h"
#include "ui/list_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvel::ui {
namespace {

TEST(ListBoxTest, KeepsItsItemsInCaseInsensitiveOrderAndTellsWhereEachLanded) {
    ListBox list;
    std::vector<std::int64_t> places;
    list.Changed.Connect([&] { places.push_back(list.last_change().index); });
    // Each answer and each change names the index the item really has after the insertion.
    for (const char* text : {"b", "C", "a", "B", "ä", "A"}) {
        const std::int64_t index = list.AddItem(text);
        ASSERT_EQ(text, list.item(index));
        ASSERT_EQ(index, places.back());
    }
    EXPECT_EQ((std::vector<std::string>{"a", "A", "b", "B", "C", "ä"}), list.items());
    list.Clear();
    EXPECT_EQ(0, list.count());
    EXPECT_EQ(ListBox::Change::Kind::kCleared, list.last_change().kind);
}

TEST(ListBoxTest, AnEntryEqualButForLetterCaseIsNotAddedAgain) {
    ListBox list;
    EXPECT_TRUE(AddInputEntry(list, "/Data/", "a.txt"));
    EXPECT_FALSE(AddInputEntry(list, "/data/", "A.TXT"));
    EXPECT_TRUE(AddInputEntry(list, "/other/", "a.txt")); // the same name from another folder
    EXPECT_TRUE(AddInputEntry(list, "/Data/", "a.txt2"));
    EXPECT_EQ(3, list.count());
}

TEST(ListOrderTest, FoldsAsciiLettersOnly) {
    EXPECT_EQ(0, CompareNoCase("ABC", "abc"));
    EXPECT_LT(CompareNoCase("ab", "abc"), 0);
    EXPECT_LT(CompareNoCase("a", "B"), 0);
    EXPECT_LT(CompareNoCase("_", "A"), 0); // letters fold to lower case: '_' (95) before 'a'
    EXPECT_FALSE(EqualNoCase("Ä", "ä"));
}

} // namespace
} // namespace tarvel::ui
