#pragma once
// Centring the main window on the whole screen, once, before it is first shown: each half is a
// single-precision division, the halves are subtracted, and nothing is rounded or clamped, so a
// window larger than the screen gets a negative edge.

namespace tarvel::ui {

struct WindowPlace {
    float left;
    float top;
};

// All in twips: the screen's size and the window's outer size, border and title bar included.
[[nodiscard]] WindowPlace CentredPlace(float screen_width, float screen_height, float window_width,
                                       float window_height);

} // namespace tarvel::ui
