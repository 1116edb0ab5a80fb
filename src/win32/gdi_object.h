#pragma once
// Owns one GDI object (a font, a brush) and deletes it when it goes.

#include "win32/windows_api.h"

#include <utility>

namespace tarvel::win32 {

template <typename Handle> class GdiObject {
public:
    GdiObject() = default;
    explicit GdiObject(Handle handle) : handle_(handle) {}
    ~GdiObject() {
        if (handle_ != nullptr) {
            DeleteObject(handle_);
        }
    }
    GdiObject(GdiObject&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    GdiObject& operator=(GdiObject&& other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

    [[nodiscard]] Handle get() const { return handle_; }

private:
    Handle handle_ = nullptr;
};

using Font = GdiObject<HFONT>;

// Tahoma at 8.25 points, the form's face, regular or bold, at the screen's resolution.
[[nodiscard]] Font FormFont(bool bold, int dots_per_inch);

// The screen's resolution in dots per inch (96 unless the system is set to scale).
[[nodiscard]] int SystemDotsPerInch();

} // namespace tarvel::win32
