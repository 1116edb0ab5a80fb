#pragma once
// Where the main form's controls go in pixels: the twips of the layout table at a screen's dots
// per inch, each place made absolute in the window's client area (a control inside a frame
// counts from the frame's outer top-left corner). Pure arithmetic; no window is touched.

#include "ui/frm_main_layout.h"

#include <string_view>

namespace tarvel::win32 {

struct PixelRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

struct PixelSize {
    int width = 0;
    int height = 0;

    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// The client area of the window.
[[nodiscard]] PixelSize ClientSize(double dots_per_inch);

// The control's place and size in the client area; its container's offset included.
[[nodiscard]] PixelRect ControlRect(const ui::ControlLayout& layout, double dots_per_inch);

// The layout row of a control by its designer name; null for an unknown name.
[[nodiscard]] const ui::ControlLayout* FindLayout(std::string_view name);

// A font's height in pixels for a size in points (negative, as LOGFONT takes a character
// height rather than a cell height).
[[nodiscard]] int FontHeight(double points, double dots_per_inch);

} // namespace tarvel::win32
