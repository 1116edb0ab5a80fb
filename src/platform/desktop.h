#pragma once
// Everything that needs a person or a screen goes through this one interface, so that the form's
// handlers run the same in the real window, in batch mode and in tests. Implemented by the Qt
// desktop, the console desktop of batch mode, and the scripted fake of the tests.

#include <string>

namespace tarvel::platform {

class Desktop {
public:
    virtual ~Desktop() = default;

    // Hands control to the message loop once: pending window events are processed, then control
    // comes back. Called often during a run, so it must cost next to nothing when nothing waits.
    virtual void ProcessPendingEvents() = 0;

    // True once the user has asked to close the window; a run stops at its next hand-over.
    [[nodiscard]] virtual bool QuitRequested() const = 0;

    // A modal message box: the text, an OK button only, no icon, the caption "Tarvel".
    virtual void MessageBox(const std::string& text) = 0;

    // The wall-clock time of day, "hh:mm:ss" (24-hour, two digits each).
    [[nodiscard]] virtual std::string TimeOfDay() = 0;
};

inline constexpr const char* kApplicationTitle = "Tarvel";

} // namespace tarvel::platform
