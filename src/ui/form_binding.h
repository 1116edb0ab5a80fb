#pragma once
// The main form's controls bound to a window's widgets, the same for every window: each model's
// state is shown through the window's ControlView now and after every change, and a user's
// action on a widget becomes the model call it stands for. The window turns its toolkit's events
// into these calls and the view's calls into its toolkit's; which control is which comes from the
// layout table. No handler logic lives here, and nothing is drawn.

#include "ui/frm_main_layout.h"
#include "ui/signal.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvel::platform {
class Desktop;
}

namespace tarvel::ui {

class FrmMain;

// What a window does to show its controls' models.
class ControlView {
public:
    virtual ~ControlView() = default;
    // A control's caption or text as it is now: a frame's, a label's, a button's, the text box's.
    virtual void ShowText(const ControlLayout& control, const std::string& text) = 0;
    // A push check box's pressed state, an option button's selection.
    virtual void ShowChecked(const ControlLayout& control, bool checked) = 0;
    // The list box changed as its last_change() says.
    virtual void ShowListChange() = 0;
};

class FormBinding {
public:
    // Shows every control of the table through view at once. form, desktop and view outlive it.
    FormBinding(FrmMain& form, const platform::Desktop& desktop, ControlView& view);
    ~FormBinding() { Disconnect(); }
    FormBinding(const FormBinding&) = delete;
    FormBinding& operator=(const FormBinding&) = delete;

    // A user's click on a push check box: its model decides what it becomes (a "Start" during a
    // run stays pressed), and the widget is shown that, whatever its toolkit made of the click.
    void Clicked(const ControlLayout& control);
    // A user selected an option button.
    void Selected(const ControlLayout& control);
    // After a user's action is handled: whether a close asked for while it ran is to be carried
    // out now, no run being in progress any more.
    [[nodiscard]] bool CloseDue() const;

    // The view is shown nothing more; before the widgets go.
    void Disconnect();

private:
    // Calls show now and after every change that signal tells of.
    void Watch(Signal& signal, Signal::Slot show);

    FrmMain& form_;
    const platform::Desktop& desktop_;
    ControlView& view_;
    std::vector<std::pair<Signal*, Signal::Id>> connections_;
};

} // namespace tarvel::ui
