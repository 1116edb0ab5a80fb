#pragma once
// Where every control of the main form sits and how it looks: kind, container, place and size in
// twips, tab index, weight of the font, colours, border and where its text goes. Plain data, read
// by the windows through control_looks.h and tab_order.h and by the tests; captions live in the
// control models.

#include <array>
#include <cmath>
#include <string_view>

namespace tarvel::ui {

inline constexpr int kTwipsPerInch = 1440;
inline constexpr int kClientWidthTwips = 8205;
inline constexpr int kClientHeightTwips = 3525;

enum class ControlKind { kFrame, kListBox, kPushCheckBox, kTextBox, kOptionButton, kLabel };

// A control's text and background: the window's own, the system's tooltip colours, or blue
// text on the window's background.
enum class Colours { kWindow, kTooltip, kBlueText };

// Where a label's text goes: from the top, wrapped at the control's width, at its left or right;
// or one line centred in the control's height, at its left. Other kinds place their text as
// their toolkit does.
enum class TextPlace { kTopLeft, kTopRight, kCentredLeft };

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
    Colours colours;
    bool border; // a single plain line around it
    TextPlace text;
};

// Each container before its contents. Inside a frame, places count from the frame's outer
// top-left corner.
inline constexpr std::array<ControlLayout, 15> kFrmMainLayout{{
    {"Frame1", ControlKind::kFrame, "", 90, 135, 2535, 3300, 0, true, Colours::kWindow, false,
     TextPlace::kTopLeft},
    {"List1", ControlKind::kListBox, "Frame1", 135, 270, 2265, 2550, 1, false, Colours::kWindow,
     false, TextPlace::kTopLeft},
    {"Check1", ControlKind::kPushCheckBox, "Frame1", 135, 2880, 2265, 285, 2, false,
     Colours::kWindow, false, TextPlace::kTopLeft},
    {"Frame2", ControlKind::kFrame, "", 2700, 135, 5415, 690, 3, true, Colours::kWindow, false,
     TextPlace::kTopLeft},
    {"Text1", ControlKind::kTextBox, "Frame2", 135, 270, 4515, 285, 4, false, Colours::kWindow,
     false, TextPlace::kTopLeft},
    {"Check2", ControlKind::kPushCheckBox, "Frame2", 4725, 270, 510, 285, 5, false,
     Colours::kWindow, false, TextPlace::kTopLeft},
    {"Frame3", ControlKind::kFrame, "", 2700, 825, 5415, 2610, 6, true, Colours::kWindow, false,
     TextPlace::kTopLeft},
    {"Option1", ControlKind::kOptionButton, "Frame3", 135, 180, 2310, 240, 11, true,
     Colours::kWindow, false, TextPlace::kTopLeft},
    {"Option2", ControlKind::kOptionButton, "Frame3", 2880, 180, 2310, 240, 12, true,
     Colours::kWindow, false, TextPlace::kTopLeft},
    {"Label3", ControlKind::kLabel, "Frame3", 135, 450, 5145, 1275, 10, false, Colours::kTooltip,
     true, TextPlace::kTopLeft},
    {"Label2", ControlKind::kLabel, "Frame3", 225, 495, 4965, 1185, 9, false, Colours::kTooltip,
     false, TextPlace::kTopLeft},
    {"Check3", ControlKind::kPushCheckBox, "Frame3", 4275, 1800, 1005, 330, 7, true,
     Colours::kWindow, false, TextPlace::kTopLeft},
    {"Label4", ControlKind::kLabel, "Frame3", 135, 1935, 2040, 240, 13, false, Colours::kBlueText,
     false, TextPlace::kTopLeft},
    {"Label5", ControlKind::kLabel, "Frame3", 1980, 1935, 2130, 240, 14, false, Colours::kBlueText,
     false, TextPlace::kTopRight},
    {"Label1", ControlKind::kLabel, "Frame3", 135, 2205, 5145, 285, 8, false, Colours::kWindow,
     true, TextPlace::kCentredLeft},
}};

// Twips to whole pixels at a screen's dots per inch (15 twips a pixel at 96).
[[nodiscard]] inline int TwipsToPixels(int twips, double dots_per_inch) {
    const double pixels = twips * dots_per_inch / kTwipsPerInch;
    return static_cast<int>(std::lround(pixels));
}

} // namespace tarvel::ui
