/*
 * Turns measured sizes into rectangles from the top down: icon and text side by side, then the
 * details box, then the button. The width is settled first; after that the details box gives up
 * height where it is lacking, since it can scroll. Nothing is kept between calls.
 */
#include "win32/message_layout.h"

#include <algorithm>

namespace tarvel::win32 {

MessageLayout LayoutMessage(const MessageMetrics& m) {
    MessageLayout layout;
    // On a work area narrower than min_width the minimum wins.
    const int max_client_width = std::max(m.min_width, m.work_area.width - m.frame.width);
    const int max_client_height = std::max(0, m.work_area.height - m.frame.height);

    const int icon_side = m.has_icon ? m.icon : 0;
    const int text_left = m.margin + (m.has_icon ? icon_side + m.margin : 0);
    const int head_height = std::max(m.text.height, icon_side);

    int width = std::max(m.min_width, text_left + m.text.width + m.margin);
    const int details_wanted = m.details.width + m.edit_border + m.scroll_bar;
    if (m.has_details) {
        width = std::max(width, 2 * m.margin + details_wanted);
    }
    width = std::min(width, max_client_width);

    // Everything but the details box, which takes what is left up to its own height.
    const int fixed = m.margin + head_height + m.margin + m.button.height + m.margin;
    int details_height = 0;
    if (m.has_details) {
        const int wanted = m.details.height + m.edit_border;
        const int least = m.min_detail_lines * m.line_height + m.edit_border;
        const int room = max_client_height - fixed - m.margin;
        // With lines of 13 and a border of 4, three lines need 43: details wanting 134 get 100 if
        // the room is 100 and still 43 if it is 20, while a single line takes just its 17.
        details_height = std::max(std::min(wanted, room), std::min(least, wanted));
        layout.details_scroll = details_height < wanted || 2 * m.margin + details_wanted > width;
    }
    int height = fixed + (m.has_details ? details_height + m.margin : 0);
    // Even the least details box must not push the dialog off the work area.
    if (height > max_client_height && m.has_details) {
        const int excess = height - max_client_height;
        // If 130 is available and 142 needed, a box of 43 shrinks to 31; it stops at the height of
        // one line.
        details_height = std::max(m.line_height + m.edit_border, details_height - excess);
        layout.details_scroll = true;
        height = fixed + details_height + m.margin;
    }
    layout.client = PixelSize{width, height};

    if (m.has_icon) {
        layout.icon = PixelRect{m.margin, m.margin, icon_side, icon_side};
    }
    // A text 13 high beside an icon of 32 starts 9 below the margin; one taller than the icon
    // starts at the margin.
    const int text_top = m.margin + (head_height - m.text.height) / 2;
    layout.text = PixelRect{text_left, text_top, width - text_left - m.margin, m.text.height};
    int y = m.margin + head_height + m.margin;
    if (m.has_details) {
        layout.details = PixelRect{m.margin, y, width - 2 * m.margin, details_height};
        y += details_height + m.margin;
    }
    layout.button = PixelRect{(width - m.button.width) / 2, y, m.button.width, m.button.height};
    return layout;
}

} // namespace tarvel::win32
