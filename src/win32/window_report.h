#pragma once
// What the window shows, written line by line to the file that TARVEL_WINDOW_REPORT names, so
// that a test driving the window from outside can see where its controls are and what they
// read: "client X Y W H" (the client area on the screen), "control NAME X Y W H" (in the client
// area), and "text NAME TEXT" for every caption or text as it changes. Without the variable
// nothing is written.

#include "win32/control_geometry.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace tarvel::win32 {

class WindowReport {
public:
    WindowReport();
    ~WindowReport();
    WindowReport(const WindowReport&) = delete;
    WindowReport& operator=(const WindowReport&) = delete;

    [[nodiscard]] bool enabled() const { return file_ != nullptr; }
    void Client(const PixelRect& on_screen);
    void Control(std::string_view name, const PixelRect& in_client);
    void Text(std::string_view name, std::string_view text);

private:
    void Line(const std::string& line);

    std::FILE* file_ = nullptr;
};

} // namespace tarvel::win32
