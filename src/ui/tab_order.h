#pragma once
// The order of the main form's controls as the layout table's tab indexes give it: where Tab
// goes, and how the controls lie on each other (a window whose dialog keys follow its stacking,
// as Windows' do, stacks them so). Both windows take their order from here; neither has a list
// of its own.

#include "ui/frm_main_layout.h"

#include <span>
#include <vector>

namespace tarvel::ui {

using LayoutTable = std::span<const ControlLayout>;

// Every control of the table by its tab index, lowest first.
[[nodiscard]] std::vector<const ControlLayout*> TabOrder(LayoutTable table = kFrmMainLayout);

// The controls Tab stops at (see TakesFocus), in tab order.
[[nodiscard]] std::vector<const ControlLayout*> FocusOrder(LayoutTable table = kFrmMainLayout);

// Top to bottom: the controls that take the focus in tab order, then the others that hold
// nothing in tab order, then the containers in tab order, each beneath everything it holds.
[[nodiscard]] std::vector<const ControlLayout*> StackingOrder(LayoutTable table = kFrmMainLayout);

// Whether a control stacked above this one, in the same container, lies wholly inside it (as the
// description lies on its bordered box): the lower one is to leave that place unpainted.
[[nodiscard]] bool HasControlOnTop(const ControlLayout& control,
                                   LayoutTable table = kFrmMainLayout);

} // namespace tarvel::ui
