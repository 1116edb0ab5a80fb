/*
 * Finds the form's control for each row of the layout table by name, has the view show it at once,
 * and shows it again on each Changed signal. User actions run the other way: Clicked and Selected
 * look the control up by the same name and change its model. The connections made in the
 * constructor are kept until Disconnect, which the destructor also calls.
 */
#include "ui/form_binding.h"

#include "platform/desktop.h"
#include "ui/frm_main.h"

#include <array>
#include <cassert>

namespace tarvel::ui {
namespace {

template <typename Control> using Member = Control FrmMain::*;

// A linear search by name. Control and kCount are deduced from the table passed in, so one search
// serves captions, check boxes and option buttons.
template <typename Control, std::size_t kCount>
Control& Named(FrmMain& form,
               const std::array<std::pair<std::string_view, Member<Control>>, kCount>& members,
               std::string_view name) {
    for (const auto& [member_name, member] : members) {
        if (member_name == name) {
            return form.*member;
        }
    }
    // With asserts compiled out, an unknown name yields the table's first control, so a new name
    // in the layout needs a row in its table below.
    assert(false && "the layout table names a control of the form");
    return form.*members.front().second;
}

// The form's controls under the names of the layout table.
Caption& CaptionNamed(FrmMain& form, std::string_view name) {
    // The 8 has to match the rows: a shorter list would leave entries with an empty name and a
    // null member pointer.
    static constexpr std::array<std::pair<std::string_view, Member<Caption>>, 8> kCaptions{{
        {"Frame1", &FrmMain::Frame1},
        {"Frame2", &FrmMain::Frame2},
        {"Frame3", &FrmMain::Frame3},
        {"Label1", &FrmMain::Label1},
        {"Label2", &FrmMain::Label2},
        {"Label3", &FrmMain::Label3},
        {"Label4", &FrmMain::Label4},
        {"Label5", &FrmMain::Label5},
    }};
    return Named(form, kCaptions, name);
}

PushCheckBox& PushCheckBoxNamed(FrmMain& form, std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, Member<PushCheckBox>>, 3> kButtons{{
        {"Check1", &FrmMain::Check1},
        {"Check2", &FrmMain::Check2},
        {"Check3", &FrmMain::Check3},
    }};
    return Named(form, kButtons, name);
}

OptionButton& OptionButtonNamed(FrmMain& form, std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, Member<OptionButton>>, 2> kOptions{{
        {"Option1", &FrmMain::Option1},
        {"Option2", &FrmMain::Option2},
    }};
    return Named(form, kOptions, name);
}

} // namespace

FormBinding::FormBinding(FrmMain& form, const platform::Desktop& desktop, ControlView& view)
    : form_(form), desktop_(desktop), view_(view) {
    for (const ControlLayout& layout : kFrmMainLayout) {
        switch (layout.kind) {
        case ControlKind::kFrame:
        case ControlKind::kLabel: {
            Caption& caption = CaptionNamed(form_, layout.name);
            // The slot refers to the table's row and the form's control, not to variables of the
            // loop, so it can run after the loop has ended.
            Watch(caption.Changed,
                  [this, &layout, &caption] { view_.ShowText(layout, caption.caption()); });
            break;
        }
        case ControlKind::kTextBox:
            assert(layout.name == "Text1" && "the form's one text box");
            Watch(form_.Text1.Changed,
                  [this, &layout] { view_.ShowText(layout, form_.Text1.text()); });
            break;
        case ControlKind::kPushCheckBox: {
            PushCheckBox& button = PushCheckBoxNamed(form_, layout.name);
            // The caption is shown once, here; the slot below follows only the pressed state.
            view_.ShowText(layout, button.caption());
            Watch(button.Changed,
                  [this, &layout, &button] { view_.ShowChecked(layout, button.checked()); });
            break;
        }
        case ControlKind::kOptionButton: {
            OptionButton& option = OptionButtonNamed(form_, layout.name);
            view_.ShowText(layout, option.caption());
            Watch(option.Changed,
                  [this, &layout, &option] { view_.ShowChecked(layout, option.value()); });
            break;
        }
        case ControlKind::kListBox:
            assert(layout.name == "List1" && "the form's one list box");
            Watch(form_.List1.Changed, [this] { view_.ShowListChange(); });
            break;
        }
    }
}

void FormBinding::Watch(Signal& signal, Signal::Slot show) {
    // Called before connecting, because the next line moves the slot into the signal.
    show();
    connections_.emplace_back(&signal, signal.Connect(std::move(show)));
}

void FormBinding::Disconnect() {
    for (auto& [signal, id] : connections_) {
        signal->Disconnect(id);
    }
    // Emptied so that a second call, such as the destructor's after an explicit one, disconnects
    // nothing twice.
    connections_.clear();
}

void FormBinding::Clicked(const ControlLayout& control) {
    PushCheckBox& button = PushCheckBoxNamed(form_, control.name);
    button.UserClick();
    view_.ShowChecked(control, button.checked());
}

void FormBinding::Selected(const ControlLayout& control) {
    // The view is not called here: it is shown the new value by the slot watching the option's
    // Changed.
    OptionButtonNamed(form_, control.name).SetValue(true);
}

bool FormBinding::CloseDue() const {
    return desktop_.QuitRequested() && !form_.running();
}

} // namespace tarvel::ui
