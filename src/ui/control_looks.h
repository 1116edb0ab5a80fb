#pragma once
// How a control of the main form looks and behaves towards the keyboard, from its row of the
// layout table: the font's weight, its colours, border and where its text goes, whether it takes
// the focus or typing. A description only: each window turns it into its toolkit's calls.

#include "ui/frm_main_layout.h"

namespace tarvel::ui {

struct ControlLooks {
    bool bold = false;
    Colours colours = Colours::kWindow;
    bool border = false; // a single plain line
    TextPlace text = TextPlace::kTopLeft;
    bool wraps = false;       // the text wraps at the control's width
    bool plain_text = false;  // shown as it is: no markup, no '&' mnemonic
    bool takes_focus = false; // Tab stops at it
    bool locked = false;      // the program fills it; selectable and copyable, never typed into
};

// Frames and labels never take the focus; the other controls do.
[[nodiscard]] bool TakesFocus(ControlKind kind);

[[nodiscard]] ControlLooks LooksOf(const ControlLayout& layout);

} // namespace tarvel::ui
