/*
 * Converts the layout table's twips to pixels and points to font heights, without state;
 * ControlRect climbs the containers through FindLayout, summing offsets in twips before it
 * converts anything.
 */
#include "win32/control_geometry.h"

#include <cmath>

namespace tarvel::win32 {

PixelSize ClientSize(double dots_per_inch) {
    return PixelSize{ui::TwipsToPixels(ui::kClientWidthTwips, dots_per_inch),
                     ui::TwipsToPixels(ui::kClientHeightTwips, dots_per_inch)};
}

const ui::ControlLayout* FindLayout(std::string_view name) {
    for (const ui::ControlLayout& layout : ui::kFrmMainLayout) {
        if (layout.name == name) {
            return &layout;
        }
    }
    return nullptr;
}

PixelRect ControlRect(const ui::ControlLayout& layout, double dots_per_inch) {
    // The edges are rounded, not the size, so that neighbours meet as they do in twips.
    int left_twips = layout.left;
    int top_twips = layout.top;
    // Climbs from container to container until one has none of its own; a name missing from the
    // table ends the climb with the offsets added so far.
    for (std::string_view container = layout.container; !container.empty();) {
        const ui::ControlLayout* outer = FindLayout(container);
        if (outer == nullptr) {
            break;
        }
        left_twips += outer->left;
        top_twips += outer->top;
        container = outer->container;
    }
    const int left = ui::TwipsToPixels(left_twips, dots_per_inch);
    const int top = ui::TwipsToPixels(top_twips, dots_per_inch);
    return PixelRect{left, top, ui::TwipsToPixels(left_twips + layout.width, dots_per_inch) - left,
                     ui::TwipsToPixels(top_twips + layout.height, dots_per_inch) - top};
}

int FontHeight(double points, double dots_per_inch) {
    // A point is 1/72 inch: 8.25 points at 96 dots per inch give 11, returned as -11; at 120 they
    // give 13.75, returned as -14.
    return -static_cast<int>(std::lround(points * dots_per_inch / 72.0));
}

} // namespace tarvel::win32
