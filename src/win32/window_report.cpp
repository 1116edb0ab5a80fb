/*
 * Writes one line per call to a file opened once in the constructor, and does nothing when that
 * file is not open. The public methods format their line and hand it to Line, the single place
 * that writes.
 */
#include "win32/window_report.h"

#include "files/windows/wide_text.h"
#include "win32/windows_api.h"

namespace tarvel::win32 {
namespace {

std::string Rect(const PixelRect& rect) {
    return std::to_string(rect.left) + " " + std::to_string(rect.top) + " " +
           std::to_string(rect.width) + " " + std::to_string(rect.height);
}

} // namespace

WindowReport::WindowReport() {
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length = GetEnvironmentVariableW(L"TARVEL_WINDOW_REPORT", path.data(), MAX_PATH);
    // Zero means unset or empty. A value that does not fit makes the call return the size it
    // needs, so MAX_PATH or more also leaves the report off.
    if (length == 0 || length >= MAX_PATH) {
        return;
    }
    path.resize(length);
    file_ = _wfopen(path.c_str(), L"wb");
}

WindowReport::~WindowReport() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

void WindowReport::Client(const PixelRect& on_screen) {
    Line("client " + Rect(on_screen));
}

void WindowReport::Control(std::string_view name, const PixelRect& in_client) {
    Line("control " + std::string(name) + " " + Rect(in_client));
}

void WindowReport::Text(std::string_view name, std::string_view text) {
    // One line each: a line break in a text would end its line early.
    std::string flat(text);
    for (char& c : flat) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    Line("text " + std::string(name) + " " + flat);
}

void WindowReport::Line(const std::string& line) {
    if (file_ == nullptr) {
        return;
    }
    std::fputs((line + "\n").c_str(), file_);
    // Flushed after every line, so that a reader in another process sees it while the window still
    // runs.
    std::fflush(file_);
}

} // namespace tarvel::win32
