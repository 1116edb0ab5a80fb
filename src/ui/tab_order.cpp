/*
 * Derives the tab, focus and stacking orders from one sort of the layout table by tab index.
 * FocusOrder filters that sorted list, and StackingOrder sorts it once more by rank.
 * HasControlOnTop reads the stacking from the top down. The vectors hold pointers into the
 * caller's table, which must outlive them.
 */
#include "ui/tab_order.h"

#include "ui/control_looks.h"

#include <algorithm>
#include <cassert>

namespace tarvel::ui {
namespace {

bool IsContainer(const ControlLayout& control, LayoutTable table) {
    return std::ranges::any_of(
        table, [&control](const ControlLayout& other) { return other.container == control.name; });
}

// How deep a control lies in the stacking: the lower the rank, the higher it lies.
int StackingRank(const ControlLayout& control, LayoutTable table) {
    // Asked first, so a control that takes the focus ranks 0 even if others name it as their
    // container.
    if (TakesFocus(control.kind)) {
        return 0;
    }
    return IsContainer(control, table) ? 2 : 1;
}

bool Inside(const ControlLayout& inner, const ControlLayout& outer) {
    return inner.left >= outer.left && inner.top >= outer.top &&
           inner.left + inner.width <= outer.left + outer.width &&
           inner.top + inner.height <= outer.top + outer.height;
}

} // namespace

std::vector<const ControlLayout*> TabOrder(LayoutTable table) {
    std::vector<const ControlLayout*> order;
    for (const ControlLayout& control : table) {
        order.push_back(&control);
    }
    std::ranges::stable_sort(order, {}, &ControlLayout::tab_index);
    assert(std::ranges::adjacent_find(order, {}, &ControlLayout::tab_index) == order.end() &&
           "each control has a tab index of its own");
    return order;
}

std::vector<const ControlLayout*> FocusOrder(LayoutTable table) {
    std::vector<const ControlLayout*> order = TabOrder(table);
    std::erase_if(order, [](const ControlLayout* control) { return !TakesFocus(control->kind); });
    return order;
}

std::vector<const ControlLayout*> StackingOrder(LayoutTable table) {
    std::vector<const ControlLayout*> order = TabOrder(table);
    // The sort must be stable to keep tab order within a rank: tab indexes 1, 2, 3 with ranks 2,
    // 0, 0 come out as 2, 3, 1.
    std::ranges::stable_sort(
        order, {}, [table](const ControlLayout* control) { return StackingRank(*control, table); });
    return order;
}

bool HasControlOnTop(const ControlLayout& control, LayoutTable table) {
    const std::vector<const ControlLayout*> order = StackingOrder(table);
    for (const ControlLayout* above : order) {
        // Whatever follows the control lies beneath it, so the search ends here, before Inside,
        // which accepts equal edges, could match the control with itself.
        if (above->name == control.name) {
            return false;
        }
        if (above->container == control.container && Inside(*above, control)) {
            return true;
        }
    }
    return false;
}

} // namespace tarvel::ui
