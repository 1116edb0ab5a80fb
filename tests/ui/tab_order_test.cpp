#include "ui/tab_order.h"

#include "ui/control_looks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace tarvel::ui {
namespace {

std::vector<std::string> Names(const std::vector<const ControlLayout*>& controls) {
    std::vector<std::string> names;
    names.reserve(controls.size());
    for (const ControlLayout* control : controls) {
        names.emplace_back(control->name);
    }
    return names;
}

ControlLayout Row(std::string_view name, ControlKind kind, std::string_view container,
                  int tab_index, int left = 0, int top = 0, int width = 10, int height = 10) {
    return ControlLayout{name,      kind,
                         container, left,
                         top,       width,
                         height,    tab_index,
                         false,     Colours::kWindow,
                         false,     TextPlace::kTopLeft};
}

// Tab goes through the form's controls as the table's tab indexes say; frames and labels are
// passed over, and the option group, last by index, comes last.
TEST(TabOrderTest, TabGoesThroughTheFormByTheTablesTabIndexes) {
    EXPECT_EQ((std::vector<std::string>{"List1", "Check1", "Text1", "Check2", "Check3", "Option1",
                                        "Option2"}),
              Names(FocusOrder()));
    const std::vector<const ControlLayout*> all = TabOrder();
    ASSERT_EQ(kFrmMainLayout.size(), all.size());
    for (std::size_t i = 0; i + 1 < all.size(); ++i) {
        EXPECT_LT(all[i]->tab_index, all[i + 1]->tab_index) << "two controls share a tab index";
    }
}

// The rows' order is where containers come before their contents; the tab index alone decides
// where Tab goes.
TEST(TabOrderTest, TheTabIndexDecidesNotTheRowsOrder) {
    const std::array table{
        Row("Frame", ControlKind::kFrame, "", 5),
        Row("Late", ControlKind::kPushCheckBox, "Frame", 9),
        Row("Early", ControlKind::kTextBox, "Frame", 1),
        Row("Caption", ControlKind::kLabel, "Frame", 0),
        Row("Middle", ControlKind::kOptionButton, "", 3),
        Row("List", ControlKind::kListBox, "", 7),
    };
    EXPECT_EQ((std::vector<std::string>{"Caption", "Early", "Middle", "Frame", "List", "Late"}),
              Names(TabOrder(table)));
    EXPECT_EQ((std::vector<std::string>{"Early", "Middle", "List", "Late"}),
              Names(FocusOrder(table)));
}

// Windows' dialog keys go by the stacking: the controls that take the focus lie on top in tab
// order, the labels beneath them, the frames beneath everything they hold.
TEST(TabOrderTest, TheStackingPutsTheFocusOrderOnTopAndTheFramesAtTheBottom) {
    EXPECT_EQ((std::vector<std::string>{"List1", "Check1", "Text1", "Check2", "Check3", "Option1",
                                        "Option2", "Label1", "Label2", "Label3", "Label4", "Label5",
                                        "Frame1", "Frame2", "Frame3"}),
              Names(StackingOrder()));
    const std::array table{
        Row("Outer", ControlKind::kFrame, "", 0),
        Row("Inner", ControlKind::kFrame, "Outer", 1),
        Row("Note", ControlKind::kLabel, "Inner", 2),
        Row("Button", ControlKind::kPushCheckBox, "Inner", 3),
    };
    EXPECT_EQ((std::vector<std::string>{"Button", "Note", "Outer", "Inner"}),
              Names(StackingOrder(table)));
}

// The description lies on its bordered box, which must leave that place to it; labels that only
// touch, or lie side by side partly over each other, leave each other alone.
TEST(TabOrderTest, AControlWithAnotherWhollyOnTopOfItIsKnown) {
    struct Case {
        const char* name;
        bool covered;
    };
    for (const Case& c : {Case{"Label3", true}, Case{"Label2", false}, Case{"Label4", false},
                          Case{"Label5", false}, Case{"Label1", false}, Case{"Frame3", false}}) {
        SCOPED_TRACE(c.name);
        const auto* row =
            std::ranges::find(kFrmMainLayout, std::string_view(c.name), &ControlLayout::name);
        ASSERT_NE(kFrmMainLayout.end(), row);
        EXPECT_EQ(c.covered, HasControlOnTop(*row));
    }
    // Only a control above counts: the same two with their tab indexes swapped.
    for (const bool text_above : {true, false}) {
        SCOPED_TRACE(text_above ? "text above" : "text beneath");
        const std::array table{
            Row("Box", ControlKind::kLabel, "", text_above ? 2 : 1, 0, 0, 100, 100),
            Row("Text", ControlKind::kLabel, "", text_above ? 1 : 2, 10, 10, 50, 50),
        };
        EXPECT_EQ(text_above, HasControlOnTop(table[0], table));
        EXPECT_FALSE(HasControlOnTop(table[1], table));
    }
}

TEST(ControlLooksTest, TheLooksFollowTheTableAndTheKind) {
    for (const ControlLayout& row : kFrmMainLayout) {
        SCOPED_TRACE(std::string(row.name));
        const ControlLooks looks = LooksOf(row);
        const bool bold = row.kind == ControlKind::kFrame ||
                          row.kind == ControlKind::kOptionButton || row.name == "Check3";
        EXPECT_EQ(bold, looks.bold);
        EXPECT_EQ(row.name == "Text1", looks.locked);
        EXPECT_EQ(row.kind != ControlKind::kFrame && row.kind != ControlKind::kLabel,
                  looks.takes_focus);
        const bool label = row.kind == ControlKind::kLabel;
        EXPECT_EQ(label && row.name != "Label1", looks.wraps);
        EXPECT_EQ(label, looks.plain_text);
    }
}

} // namespace
} // namespace tarvel::ui
