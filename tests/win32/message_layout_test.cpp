/*
 * Checks the arithmetic that turns measured sizes into the rectangles of a message dialog, without
 * creating a window. Each test gets its sizes from Metrics, some adjust a field, and
 * LayoutMessage's result is compared with pixel sums written out by hand. Height, width, the
 * optional icon and the scrolling of the details are covered.
 */
#include "win32/message_layout.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvel::win32 {
namespace {

// The frame (8 by 30) is kept apart from the client size, so tests add it back before comparing
// with the work area. Zero detail_lines also clears has_details; 10 lines give a details height of
// 130.
MessageMetrics Metrics(int work_height, int detail_lines) {
    MessageMetrics m;
    m.work_area = PixelSize{1024, work_height};
    m.frame = PixelSize{8, 30};
    m.text = PixelSize{220, 26};
    m.line_height = 13;
    m.has_details = detail_lines > 0;
    m.details = PixelSize{300, detail_lines * m.line_height};
    return m;
}

int Bottom(const PixelRect& rect) {
    return rect.top + rect.height;
}

TEST(MessageLayoutTest, WithoutDetailsTheTextAndTheButtonAreAll) {
    const MessageLayout layout = LayoutMessage(Metrics(740, 0));
    EXPECT_EQ(PixelRect{}, layout.details);
    EXPECT_EQ(PixelRect{}, layout.icon);
    EXPECT_EQ(280, layout.client.width); // the least width
    EXPECT_EQ(11 + 26 + 11 + 23 + 11, layout.client.height);
    EXPECT_EQ(layout.client.height - 11, Bottom(layout.button));
    // Integer division: 205 / 2 puts the button at 102.
    EXPECT_EQ((280 - 75) / 2, layout.button.left);
}

TEST(MessageLayoutTest, DetailsThatFitAreShownWhole) {
    const MessageLayout layout = LayoutMessage(Metrics(740, 10));
    EXPECT_EQ(10 * 13 + 4, layout.details.height);
    EXPECT_FALSE(layout.details_scroll);
    EXPECT_GT(layout.details.top, Bottom(layout.text));
    EXPECT_GT(layout.button.top, Bottom(layout.details));
    EXPECT_LE(layout.client.height + 30, 740);
    // Wide enough for the widest line and the scroll bar.
    EXPECT_GE(layout.details.width, 300 + 4 + 17);
}

class TallDetailsTest : public ::testing::TestWithParam<int> {};

// Thirty failed files and more on a small screen: the dialog ends at the work area's bottom,
// and the details box scrolls.
TEST_P(TallDetailsTest, TheDialogIsNeverTallerThanTheWorkArea) {
    // 200 lines of 13 need 2600 pixels, more than even the largest work height, 1040, so every
    // parameter must scroll.
    const int work_height = GetParam();
    const MessageLayout layout = LayoutMessage(Metrics(work_height, 200));
    EXPECT_LE(layout.client.height + 30, work_height);
    EXPECT_TRUE(layout.details_scroll);
    EXPECT_GE(layout.details.height, 13 + 4); // at least one line shows
    EXPECT_EQ(layout.client.height - 11, Bottom(layout.button));
    EXPECT_LT(Bottom(layout.details), layout.button.top);
}

INSTANTIATE_TEST_SUITE_P(WorkAreas, TallDetailsTest, ::testing::Values(1040, 740, 570, 400, 200));

TEST(MessageLayoutTest, AWarningPutsTheIconBeforeTheText) {
    MessageMetrics m = Metrics(740, 3);
    m.has_icon = true;
    const MessageLayout layout = LayoutMessage(m);
    EXPECT_EQ((PixelRect{11, 11, 32, 32}), layout.icon);
    EXPECT_EQ(11 + 32 + 11, layout.text.left);
    // The icon ends at 11 + 32 = 43 and is taller than the 26-pixel text, so the details must
    // clear the icon too.
    EXPECT_GT(layout.details.top, Bottom(layout.icon));
}

TEST(MessageLayoutTest, LongLinesNeverMakeItWiderThanTheWorkArea) {
    MessageMetrics m = Metrics(740, 3);
    m.details.width = 5000;
    const MessageLayout layout = LayoutMessage(m);
    EXPECT_LE(layout.client.width + m.frame.width, m.work_area.width);
    // Three lines are only 39 pixels high, so here it is the width, 5000 against 1024, that calls
    // for scrolling.
    EXPECT_TRUE(layout.details_scroll);
}

} // namespace
} // namespace tarvel::win32
