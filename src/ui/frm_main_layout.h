#pragma once
// Where every control of the main form sits: kind, container, place and size in twips, tab
// index and weight of the font. Plain data, read by the window to build its widgets and by the
// tests to check them; captions live in the control models.

#include <array>
#include <cmath>
#include <string_view>

namespace tarvel::ui {

inline constexpr int kTwipsPerInch = 1440;
inline constexpr int kClientWidthTwips = 8205;
inline constexpr int kClientHeightTwips = 3525;

enum class ControlKind { kFrame, kListBox, kPushCheckBox, kTextBox, kOptionButton, kLabel };

struct ControlLayout {
    std::string_view name;
    ControlKind kind;
    std::string_view container; // empty: the window's client area
    int left;
    int top;
    int width;
    int height;
    int tab_index;
    bool bold;
};

// Each container before its contents. Inside a frame, places count from the frame's outer
// top-left corner.
inline constexpr std::array<ControlLayout, 15> kFrmMainLayout{{
    {"Frame1", ControlKind::kFrame, "", 90, 135, 2535, 3300, 0, true},
    {"List1", ControlKind::kListBox, "Frame1", 135, 270, 2265, 2550, 1, false},
    {"Check1", ControlKind::kPushCheckBox, "Frame1", 135, 2880, 2265, 285, 2, false},
    {"Frame2", ControlKind::kFrame, "", 2700, 135, 5415, 690, 3, true},
    {"Text1", ControlKind::kTextBox, "Frame2", 135, 270, 4515, 285, 4, false},
    {"Check2", ControlKind::kPushCheckBox, "Frame2", 4725, 270, 510, 285, 5, false},
    {"Frame3", ControlKind::kFrame, "", 2700, 825, 5415, 2610, 6, true},
    {"Option1", ControlKind::kOptionButton, "Frame3", 135, 180, 2310, 240, 11, true},
    {"Option2", ControlKind::kOptionButton, "Frame3", 2880, 180, 2310, 240, 12, true},
    {"Label3", ControlKind::kLabel, "Frame3", 135, 450, 5145, 1275, 10, false},
    {"Label2", ControlKind::kLabel, "Frame3", 225, 495, 4965, 1185, 9, false},
    {"Check3", ControlKind::kPushCheckBox, "Frame3", 4275, 1800, 1005, 330, 7, true},
    {"Label4", ControlKind::kLabel, "Frame3", 135, 1935, 2040, 240, 13, false},
    {"Label5", ControlKind::kLabel, "Frame3", 1980, 1935, 2130, 240, 14, false},
    {"Label1", ControlKind::kLabel, "Frame3", 135, 2205, 5145, 285, 8, false},
}};

// Twips to whole pixels at a screen's dots per inch (15 twips a pixel at 96).
[[nodiscard]] inline int TwipsToPixels(int twips, double dots_per_inch) {
    const double pixels = twips * dots_per_inch / kTwipsPerInch;
    return static_cast<int>(std::lround(pixels));
}

} // namespace tarvel::ui
