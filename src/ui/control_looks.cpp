#include "ui/control_looks.h"

namespace tarvel::ui {

bool TakesFocus(ControlKind kind) {
    switch (kind) {
    case ControlKind::kFrame:
    case ControlKind::kLabel:
        return false;
    case ControlKind::kListBox:
    case ControlKind::kPushCheckBox:
    case ControlKind::kTextBox:
    case ControlKind::kOptionButton:
        return true;
    }
    return false;
}

ControlLooks LooksOf(const ControlLayout& layout) {
    const bool label = layout.kind == ControlKind::kLabel;
    return ControlLooks{
        .bold = layout.bold,
        .colours = layout.colours,
        .border = layout.border,
        .text = layout.text,
        // Text from the top goes on over as many lines as it needs; centred, it is one line.
        .wraps = label && layout.text != TextPlace::kCentredLeft,
        .plain_text = label,
        .takes_focus = TakesFocus(layout.kind),
        // The form's only text box shows the output folder, which "..." chooses.
        .locked = layout.kind == ControlKind::kTextBox,
    };
}

} // namespace tarvel::ui
