#include "ui/form_binding.h"

#include "support/form_test.h"
#include "support/temp_folder.h"
#include "ui/frm_main.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace tarvel::ui {
namespace {

// A window that remembers what it was last told to show of each control.
class ShownView final : public ControlView {
public:
    void ShowText(const ControlLayout& control, const std::string& text) override {
        texts[std::string(control.name)] = text;
    }
    void ShowChecked(const ControlLayout& control, bool checked) override {
        checked_[std::string(control.name)] = checked;
    }
    void ShowListChange() override { ++list_changes; }

    // What a toolkit does to a checkable button as it is clicked, before the model hears of it.
    void Toggle(const std::string& name) { checked_[name] = !checked_[name]; }

    [[nodiscard]] bool checked(const std::string& name) const {
        const auto found = checked_.find(name);
        EXPECT_NE(checked_.end(), found) << name << " was never shown";
        return found != checked_.end() && found->second;
    }

    std::map<std::string, std::string> texts;
    int list_changes = 0;

private:
    std::map<std::string, bool> checked_;
};

const ControlLayout& Layout(std::string_view name) {
    for (const ControlLayout& layout : kFrmMainLayout) {
        if (layout.name == name) {
            return layout;
        }
    }
    ADD_FAILURE() << name << " is not in the table";
    return kFrmMainLayout.front();
}

class FormBindingTest : public testing::FormTest {
protected:
    ShownView view_;
};

// Bound, the window shows every control's model at once: each caption and text, each button's
// and option's state, and the list.
TEST_F(FormBindingTest, EveryControlOfTheTableIsShownAtOnce) {
    const FormBinding binding(form_, desktop_, view_);
    for (const ControlLayout& layout : kFrmMainLayout) {
        SCOPED_TRACE(std::string(layout.name));
        switch (layout.kind) {
        case ControlKind::kListBox:
            EXPECT_EQ(1, view_.list_changes);
            break;
        case ControlKind::kPushCheckBox:
        case ControlKind::kOptionButton:
            EXPECT_EQ(layout.name == "Option1", view_.checked(std::string(layout.name)));
            EXPECT_TRUE(view_.texts.contains(std::string(layout.name)));
            break;
        case ControlKind::kFrame:
        case ControlKind::kLabel:
        case ControlKind::kTextBox:
            EXPECT_TRUE(view_.texts.contains(std::string(layout.name)));
            break;
        }
    }
    EXPECT_EQ("Input Files  [0]", view_.texts["Frame1"]);
    EXPECT_EQ("Browse For Files", view_.texts["Check1"]);
    EXPECT_EQ(kStatusReady, view_.texts["Label1"]);
}

// Each model's change reaches its own widget, and none after the binding goes.
TEST_F(FormBindingTest, ChangesReachTheirWidgetsUntilTheBindingGoes) {
    {
        const FormBinding binding(form_, desktop_, view_);
        form_.Label1.SetCaption(" Status:  Re-writing file # 1...");
        form_.Text1.SetText("/out");
        form_.Frame3.SetCaption("Direction");
        form_.Option2.SetValue(true);
        form_.List1.AddItem("a.txt");
        EXPECT_EQ(" Status:  Re-writing file # 1...", view_.texts["Label1"]);
        EXPECT_EQ("/out", view_.texts["Text1"]);
        EXPECT_EQ("Direction", view_.texts["Frame3"]);
        EXPECT_EQ("Output Folder", view_.texts["Frame2"]);
        EXPECT_TRUE(view_.checked("Option2"));
        EXPECT_FALSE(view_.checked("Option1"));
        EXPECT_EQ(2, view_.list_changes);
    }
    form_.Label1.SetCaption(kStatusReady);
    form_.List1.Clear();
    EXPECT_EQ(" Status:  Re-writing file # 1...", view_.texts["Label1"]);
    EXPECT_EQ(2, view_.list_changes);
}

// A click is the model's: "..." springs back once its chooser is cancelled, however the
// toolkit toggled the widget; a selected option clears the other.
TEST_F(FormBindingTest, AClickShowsWhatTheModelMadeOfIt) {
    FormBinding binding(form_, desktop_, view_);
    desktop_.ScriptFolder(std::nullopt);
    view_.Toggle("Check2");
    binding.Clicked(Layout("Check2"));
    EXPECT_FALSE(form_.Check2.checked());
    EXPECT_FALSE(view_.checked("Check2"));
    binding.Selected(Layout("Option2"));
    EXPECT_TRUE(form_.Option2.value());
    EXPECT_FALSE(view_.checked("Option1"));
}

// During a run a second click on "Start" leaves it shown pressed, whatever the toolkit made of the
// click, and a close asked for then
// waits until the run has stopped.
TEST_F(FormBindingTest, DuringARunStartStaysPressedAndACloseWaitsForItsEnd) {
    const testing::TempFolder folder;
    testing::WriteFile(folder / "a.txt", "1\n");
    form_.AddInputEntries(folder / "", {"a.txt"}, 1);
    form_.Text1.SetText(folder / "");
    FormBinding binding(form_, desktop_, view_);
    bool pressed_during = false;
    bool close_due_during = true;
    desktop_.AtHandOver(1, [&] {
        view_.Toggle("Check3");
        binding.Clicked(Layout("Check3"));
        pressed_during = view_.checked("Check3");
        desktop_.RequestQuit();
        close_due_during = binding.CloseDue();
    });
    EXPECT_FALSE(binding.CloseDue());
    binding.Clicked(Layout("Check3"));
    EXPECT_TRUE(pressed_during);
    EXPECT_FALSE(close_due_during);
    EXPECT_TRUE(form_.last_run().stopped);
    EXPECT_FALSE(view_.checked("Check3"));
    EXPECT_TRUE(binding.CloseDue());
}

} // namespace
} // namespace tarvel::ui
