/*
 * Checks the arithmetic that centres the window on the screen and the conversion of its size from
 * twips to pixels, both as plain functions that need no form or window.
 */
#include "ui/form_load.h"
#include "ui/frm_main_layout.h"

#include <gtest/gtest.h>

namespace tarvel::ui {
namespace {

TEST(FormLoadTest, CentresOnTheWholeScreenWithoutRoundingOrClamping) {
    struct Case {
        const char* what;
        float screen_width, screen_height, window_width, window_height;
        float left, top;
    };
    // Each edge is half of what the screen leaves over: (15360 - 8295) / 2 = 3532.5, kept as a
    // fraction. A screen smaller than the window gives (6000 - 8295) / 2 = -1147.5, which stays
    // negative.
    const Case cases[] = {
        {"1024 x 768 at 15 twips a pixel", 15360, 11520, 8295, 3945, 3532.5F, 3787.5F},
        {"window as large as the screen", 8295, 3945, 8295, 3945, 0, 0},
        {"screen smaller than the window", 6000, 3000, 8295, 3945, -1147.5F, -472.5F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WindowPlace place =
            CentredPlace(c.screen_width, c.screen_height, c.window_width, c.window_height);
        EXPECT_FLOAT_EQ(c.left, place.left);
        EXPECT_FLOAT_EQ(c.top, place.top);
    }
}

TEST(FormLoadTest, TwipsBecomePixelsAtTheScreensResolution) {
    // An inch has 1440 twips, so 96 dots an inch makes 15 twips a pixel: 8205 / 15 = 547.
    EXPECT_EQ(547, TwipsToPixels(kClientWidthTwips, 96));
    EXPECT_EQ(235, TwipsToPixels(kClientHeightTwips, 96));
    EXPECT_EQ(684, TwipsToPixels(kClientWidthTwips, 120)); // 8205 / 12 = 683.75
    EXPECT_EQ(1094, TwipsToPixels(kClientWidthTwips, 192));
}

} // namespace
} // namespace tarvel::ui
