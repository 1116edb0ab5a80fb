/*
 * Checks inserting names into an array kept in byte order, where a separate count says how many of
 * the leading slots are in use and later slots are spare. A table of cases runs AddSortedUnique on
 * a copy of the array and compares both array and count afterwards. The search for a position, the
 * opening of a slot and the byte comparison are then tested on their own. A seeded random run
 * finally compares whole sequences of inserts with a std::multiset.
 */
#include "dialogs/name_array.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace tarvel::dialogs {
namespace {

using ::testing::ElementsAreArray;

using Names = std::vector<std::string>;

// Array and count are given separately because they may differ: {""} with count 0 is one slot, not
// in use, and {} with count 7 is a count that no slot backs.
struct InsertCase {
    const char* what;
    Names names;
    std::int32_t count;
    std::string text;
    bool unique;
    Names expected_names;
    std::int32_t expected_count;
};

class AddSortedUniqueTest : public ::testing::TestWithParam<InsertCase> {};

TEST_P(AddSortedUniqueTest, LeavesTheArrayAsExpected) {
    const InsertCase& c = GetParam();
    // The call changes array and count in place, so it works on copies of the constant parameter.
    Names names = c.names;
    std::int32_t count = c.count;
    AddSortedUnique(names, count, c.text, c.unique);
    EXPECT_THAT(names, ElementsAreArray(c.expected_names));
    EXPECT_EQ(c.expected_count, count);
}

INSTANTIATE_TEST_SUITE_P(
    WalkThrough, AddSortedUniqueTest,
    ::testing::Values(
        InsertCase{"never-sized array takes one slot", {}, 0, "b", true, {"b"}, 1},
        InsertCase{"never-sized array ignores a stale count", {}, 7, "b", true, {"b"}, 1},
        InsertCase{"never-sized array ignores empty text", {}, 3, "", true, {}, 3},
        InsertCase{"empty text changes nothing", {"b", "d"}, 2, "", false, {"b", "d"}, 2},
        InsertCase{"the spare slot is used, not grown", {""}, 0, "b", true, {"b"}, 1},
        InsertCase{"before all", {"b", "d"}, 2, "a", true, {"a", "b", "d"}, 3},
        InsertCase{"after all", {"b", "d"}, 2, "e", true, {"b", "d", "e"}, 3},
        InsertCase{"between", {"b", "d"}, 2, "c", true, {"b", "c", "d"}, 3},
        InsertCase{"a repeat with unique", {"b", "d"}, 2, "d", true, {"b", "d"}, 2},
        InsertCase{"a repeat of the first with unique", {"b", "d"}, 2, "b", true, {"b", "d"}, 2},
        InsertCase{"a repeat without unique", {"b", "d"}, 2, "d", false, {"b", "d", "d"}, 3},
        InsertCase{"upper case sorts before lower case", {"a"}, 1, "B", true, {"B", "a"}, 2},
        InsertCase{"a prefix sorts first", {"abc"}, 1, "ab", true, {"ab", "abc"}, 2},
        InsertCase{
            "bytes above 0x7F sort after ASCII", {"z"}, 1, "\xC3\xA9", true, {"z", "\xC3\xA9"}, 2},
        InsertCase{"spaces are kept and sort first", {"a"}, 1, " a ", true, {" a ", "a"}, 2}),
    [](const ::testing::TestParamInfo<InsertCase>& case_info) {
        // GoogleTest wants suite-unique names of letters, digits and underscores, so "a prefix
        // sorts first" becomes "aprefixsortsfirst". Two texts that differ only in spaces or
        // punctuation would collide.
        std::string name;
        for (const char* p = case_info.param.what; *p != '\0'; ++p) {
            // std::isalnum is undefined for negative values, hence the cast.
            if (std::isalnum(static_cast<unsigned char>(*p)) != 0) {
                name.push_back(*p);
            }
        }
        return name;
    });

TEST(FindSortedPosTest, SlotsWithoutUsedOnesAnswerZero) {
    EXPECT_EQ(0, FindSortedPos({"x", "y"}, 0, "z"));
    EXPECT_EQ(0, FindSortedPos({""}, 0, "a"));
    EXPECT_EQ(0, FindSortedPos({}, 5, "a"));
}

TEST(FindSortedPosTest, LooksOnlyAtTheUsedSlots) {
    // The slot past count holds a greater name that must not be found.
    EXPECT_EQ(1, FindSortedPos({"a", "c"}, 1, "c"));
    // An equal name answers its own index, 1 for "b"; a name greater than all answers the count,
    // 5.
    EXPECT_EQ(1, FindSortedPos({"a", "b", "c", "d", "e"}, 5, "b"));
    EXPECT_EQ(5, FindSortedPos({"a", "b", "c", "d", "e"}, 5, "f"));
}

TEST(OpenSlotTest, GrowsOnlyWhenTheLastSlotIsUsed) {
    Names never_sized;
    // The count of 4 has no slots behind it, so the array gets just one empty slot.
    OpenSlot(never_sized, 4, 0);
    EXPECT_THAT(never_sized, ElementsAreArray<std::string>({""}));

    Names full{"a", "c"};
    // Both slots are used, so the array grows to three: "a" stays, "c" moves to index 2 and index
    // 1 is emptied.
    OpenSlot(full, 2, 1);
    EXPECT_THAT(full, ElementsAreArray<std::string>({"a", "", "c"}));

    Names spare{"a", "c", "z"};
    // With two of three slots used the size stays 3, and the shift overwrites the unused "z".
    OpenSlot(spare, 2, 0);
    EXPECT_THAT(spare, ElementsAreArray<std::string>({"", "a", "c"}));
}

TEST(CompareOrdinalTest, ComparesBytesAsUnsigned) {
    // The order is compared exactly, so results must be -1, 0 or 1 and not just carry the right
    // sign.
    const struct {
        std::string left;
        std::string right;
        int order;
    } cases[] = {
        {"a", "b", -1}, {"b", "a", 1},        {"a", "a", 0},    {"B", "a", -1},  {"ab", "abc", -1},
        {"", "a", -1},  {"\x7F", "\x80", -1}, {"\xFF", "a", 1}, {" x", "x", -1}, {"x ", "x", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left + " vs " + c.right);
        EXPECT_EQ(c.order, CompareOrdinal(c.left, c.right));
    }
}

// Random inserts of short names over a small alphabet, with many repeats, agree with a set of
// the same names in ordinal order; without unique, with a multiset.
TEST(AddSortedUniqueTest, AgreesWithASetOnRandomInserts) {
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> length(0, 3);
    // Both cases, a space and a byte above 0x7F are included because std::string also compares its
    // bytes as unsigned, which makes the multiset a fair model.
    const std::string alphabet = "aB b\xE9.";
    std::uniform_int_distribution<std::size_t> letter(0, alphabet.size() - 1);
    for (const bool unique : {true, false}) {
        for (int round = 0; round < 50; ++round) {
            SCOPED_TRACE(::testing::Message() << "unique " << unique << ", round " << round);
            Names names;
            std::int32_t count = 0;
            std::multiset<std::string> expected;
            for (int i = 0; i < 60; ++i) {
                std::string text;
                for (int k = length(random); k > 0; --k) {
                    text.push_back(alphabet[letter(random)]);
                }
                AddSortedUnique(names, count, text, unique);
                // The multiset serves both modes: empty text is skipped, and a repeat is skipped
                // only when unique is set.
                if (!text.empty() && (!unique || !expected.contains(text))) {
                    expected.insert(text);
                }
            }
            // Inserting nothing but empty texts must not even create a first slot.
            if (expected.empty()) {
                EXPECT_TRUE(names.empty());
                continue;
            }
            EXPECT_THAT(names, ElementsAreArray(expected.begin(), expected.end()));
            EXPECT_EQ(static_cast<std::int32_t>(expected.size()), count);
        }
    }
}

} // namespace
} // namespace tarvel::dialogs
