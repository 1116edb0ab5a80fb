#include "win32/control_geometry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvel::win32 {
namespace {

struct Place {
    std::string name;
    PixelRect rect;
};

// At 96 DPI every twips value of the table is a whole number of pixels (15 twips each); a
// control inside a frame counts from the frame's corner.
const std::vector<Place> kAt96 = {
    {"Frame1", {6, 9, 169, 220}},    {"List1", {15, 27, 151, 170}},
    {"Check1", {15, 201, 151, 19}},  {"Frame2", {180, 9, 361, 46}},
    {"Text1", {189, 27, 301, 19}},   {"Check2", {495, 27, 34, 19}},
    {"Frame3", {180, 55, 361, 174}}, {"Option1", {189, 67, 154, 16}},
    {"Option2", {372, 67, 154, 16}}, {"Label3", {189, 85, 343, 85}},
    {"Label2", {195, 88, 331, 79}},  {"Check3", {465, 175, 67, 22}},
    {"Label4", {189, 184, 136, 16}}, {"Label5", {312, 184, 142, 16}},
    {"Label1", {189, 202, 343, 19}},
};

TEST(ControlGeometryTest, At96DotsPerInchEveryControlIsWhereTheTablePutsIt) {
    EXPECT_EQ((PixelSize{547, 235}), ClientSize(96));
    ASSERT_EQ(ui::kFrmMainLayout.size(), kAt96.size());
    for (const Place& place : kAt96) {
        SCOPED_TRACE(place.name);
        const ui::ControlLayout* layout = FindLayout(place.name);
        ASSERT_NE(nullptr, layout);
        EXPECT_EQ(place.rect, ControlRect(*layout, 96));
    }
    EXPECT_EQ(nullptr, FindLayout("Check4"));
}

bool Inside(const PixelRect& inner, const PixelRect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top &&
           inner.left + inner.width <= outer.left + outer.width &&
           inner.top + inner.height <= outer.top + outer.height;
}

class ScaledGeometryTest : public ::testing::TestWithParam<int> {};

// Rounding each edge, not each size, keeps what is inside a frame inside it at any resolution,
// and neighbours that meet in twips meet in pixels.
TEST_P(ScaledGeometryTest, ContentsStayInsideTheirContainersAndTheWindow) {
    const int dots_per_inch = GetParam();
    const PixelSize client = ClientSize(dots_per_inch);
    const PixelRect window{0, 0, client.width, client.height};
    for (const ui::ControlLayout& layout : ui::kFrmMainLayout) {
        SCOPED_TRACE(std::string(layout.name));
        const PixelRect rect = ControlRect(layout, dots_per_inch);
        EXPECT_GT(rect.width, 0);
        EXPECT_GT(rect.height, 0);
        EXPECT_TRUE(Inside(rect, window));
        if (!layout.container.empty()) {
            EXPECT_TRUE(Inside(rect, ControlRect(*FindLayout(layout.container), dots_per_inch)));
        }
    }
    EXPECT_TRUE(Inside(ControlRect(*FindLayout("Label2"), dots_per_inch),
                       ControlRect(*FindLayout("Label3"), dots_per_inch)));
    // List1 and Check1 share their left and right edges.
    const PixelRect list = ControlRect(*FindLayout("List1"), dots_per_inch);
    const PixelRect browse = ControlRect(*FindLayout("Check1"), dots_per_inch);
    EXPECT_EQ(list.left, browse.left);
    EXPECT_EQ(list.left + list.width, browse.left + browse.width);
}

INSTANTIATE_TEST_SUITE_P(Resolutions, ScaledGeometryTest, ::testing::Values(96, 120, 144, 192));

TEST(ControlGeometryTest, ScalesWithTheResolution) {
    // 8205 x 3525 twips: 820.5 x 352.5 pixels at 144 DPI, rounded up.
    EXPECT_EQ((PixelSize{821, 353}), ClientSize(144));
    EXPECT_EQ((PixelSize{1094, 470}), ClientSize(192));
    // Frame1 at 90, 135 twips, 2535 x 3300: at 120 DPI its edges fall on half pixels.
    EXPECT_EQ((PixelRect{8, 11, 211, 275}), ControlRect(*FindLayout("Frame1"), 120));
}

TEST(ControlGeometryTest, TheFormFontIsEightAndAQuarterPoints) {
    EXPECT_EQ(-11, FontHeight(8.25, 96));
    EXPECT_EQ(-14, FontHeight(8.25, 120));
    EXPECT_EQ(-17, FontHeight(8.25, 144));
}

} // namespace
} // namespace tarvel::win32
