/*
 * Creates the form's font, owned by the returned object, and reads the screen's vertical
 * resolution, with 96 as the answer when none can be had.
 */
#include "win32/gdi_object.h"

#include "win32/control_geometry.h"

namespace tarvel::win32 {

Font FormFont(bool bold, int dots_per_inch) {
    LOGFONTW font{};
    font.lfHeight = FontHeight(8.25, dots_per_inch);
    font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = DEFAULT_QUALITY;
    lstrcpynW(font.lfFaceName, L"Tahoma", LF_FACESIZE);
    return Font(CreateFontIndirectW(&font));
}

int SystemDotsPerInch() {
    // The screen's context is borrowed and goes back through ReleaseDC.
    HDC screen = GetDC(nullptr);
    const int dots_per_inch = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen != nullptr) {
        ReleaseDC(nullptr, screen);
    }
    return dots_per_inch > 0 ? dots_per_inch : 96;
}

} // namespace tarvel::win32
