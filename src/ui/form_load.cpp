/*
 * Computes a window's centred corner: a 1000 by 800 screen and a 600 by 500 window give left 200,
 * top 150.
 */
#include "ui/form_load.h"

namespace tarvel::ui {

WindowPlace CentredPlace(float screen_width, float screen_height, float window_width,
                         float window_height) {
    const float left = screen_width / 2.0F - window_width / 2.0F;
    const float top = screen_height / 2.0F - window_height / 2.0F;
    return WindowPlace{left, top};
}

} // namespace tarvel::ui
