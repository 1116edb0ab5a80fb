#pragma once
// The closing message as the Win32 dialog shows it: where its text, its scrollable details,
// its icon and its button go so that the dialog never grows taller than the work area. Pure
// arithmetic on measured sizes; the dialog measures, this decides.

#include "win32/control_geometry.h"

namespace tarvel::win32 {

// Sizes in pixels, measured by the dialog at the screen's resolution.
struct MessageMetrics {
    PixelSize work_area; // of the monitor the dialog goes on
    PixelSize frame;     // what the title bar and borders add to the client area
    PixelSize text;      // the text wrapped at max_text_width
    PixelSize details;   // the details unwrapped: their widest line and all their lines
    bool has_details = false;
    bool has_icon = false;
    int icon = 32;        // the icon's side
    int margin = 11;      // around everything and between parts
    int line_height = 13; // of the details
    int edit_border = 4;  // what the details box adds around its text, both sides together
    int scroll_bar = 17;  // width of the details box's vertical scroll bar
    PixelSize button{75, 23};
    int min_width = 280; // of the client area
    int max_text_width = 460;
    int min_detail_lines = 3;
};

struct MessageLayout {
    PixelSize client;
    PixelRect icon; // empty without an icon
    PixelRect text;
    PixelRect details; // empty without details
    PixelRect button;
    bool details_scroll = false; // the details box needs its scroll bar
};

[[nodiscard]] MessageLayout LayoutMessage(const MessageMetrics& metrics);

} // namespace tarvel::win32
