#pragma once
// Models of the window's simple controls: what each holds and the events it raises. A widget
// binds to a model by connecting to Changed and by calling the same setters a user's action
// would; handlers connect to Click. No drawing happens here.

#include "ui/signal.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tarvel::ui {

// A check box drawn as a push button: checked shows pressed. Every change of the value raises
// Click, whether a user's click or a handler made it.
class PushCheckBox {
public:
    explicit PushCheckBox(std::string caption) : caption_(std::move(caption)) {}

    [[nodiscard]] const std::string& caption() const { return caption_; }
    [[nodiscard]] bool checked() const { return checked_; }

    void SetChecked(bool checked) {
        if (checked == checked_) {
            return;
        }
        checked_ = checked;
        Changed.Emit();
        Click.Emit();
    }

    // A user's click toggles the value, unless the form holds the button down for now.
    void UserClick() {
        if (accepts_user_click_ && !accepts_user_click_()) {
            return;
        }
        SetChecked(!checked_);
    }
    void SetUserClickFilter(std::function<bool()> accepts) {
        accepts_user_click_ = std::move(accepts);
    }

    Signal Click;
    Signal Changed;

private:
    std::string caption_;
    bool checked_ = false;
    std::function<bool()> accepts_user_click_;
};

// A text box; a locked one takes no typing, only SetText from the program.
class TextBox {
public:
    [[nodiscard]] const std::string& text() const { return text_; }
    void SetText(std::string text) {
        text_ = std::move(text);
        Changed.Emit();
    }

    Signal Changed;

private:
    std::string text_;
};

// A caption holder: a label or a frame.
class Caption {
public:
    explicit Caption(std::string caption = {}) : caption_(std::move(caption)) {}

    [[nodiscard]] const std::string& caption() const { return caption_; }
    void SetCaption(std::string caption) {
        caption_ = std::move(caption);
        Changed.Emit();
    }

    Signal Changed;

private:
    std::string caption_;
};
using Label = Caption;
using Frame = Caption;

// An option button of a group: selecting one clears the others of its group.
class OptionButton {
public:
    explicit OptionButton(std::string caption, bool value = false)
        : caption_(std::move(caption)), value_(value) {}

    [[nodiscard]] const std::string& caption() const { return caption_; }
    [[nodiscard]] bool value() const { return value_; }

    void SetValue(bool value) {
        if (value == value_) {
            return;
        }
        value_ = value;
        if (value_) {
            for (OptionButton* peer : group_) {
                if (peer != this) {
                    peer->SetValue(false);
                }
            }
        }
        Changed.Emit();
    }

    static void Group(const std::vector<OptionButton*>& members) {
        for (OptionButton* member : members) {
            member->group_ = members;
        }
    }

    Signal Changed;

private:
    std::string caption_;
    bool value_;
    std::vector<OptionButton*> group_;
};

} // namespace tarvel::ui
