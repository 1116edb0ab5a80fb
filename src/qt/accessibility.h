#pragma once
// What a screen reader is told about the window's controls, beyond what Qt tells it of its own
// widgets: the push-style check boxes are buttons (pressed while their handler runs), not check
// boxes, the status line is a status bar whose changes are announced, and the main window is a
// frame (Qt would call a plain top-level widget a filler). A widget asks for one of these by its
// "tarvelAccessible" property; every other widget keeps Qt's own interface.

#include <QString>

class QWidget;

namespace tarvel::qt {

inline constexpr const char* kAccessibleProperty = "tarvelAccessible";
inline constexpr const char* kPushStyleButton = "pushStyleButton";
inline constexpr const char* kStatusLine = "statusLine";
inline constexpr const char* kMainWindow = "mainWindow";

// Once, before the first window is shown.
void InstallAccessibility();

// Gives widget the interface named (kPushStyleButton, kStatusLine or kMainWindow). An interface Qt
// made for it already, while the widget was being set up, is dropped for the new one.
void UseAccessible(QWidget* widget, const char* kind);

} // namespace tarvel::qt
