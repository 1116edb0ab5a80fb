#pragma once
// A desktop for the fuzz targets: nobody is there, nothing is shown, and the user never asks to
// quit, so every run goes to its end.

#include "platform/desktop.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tarvel::fuzz {

class NullDesktop final : public platform::Desktop {
public:
    void ProcessPendingEvents() override {}
    [[nodiscard]] bool QuitRequested() const override { return false; }
    void MessageBox(const std::string&) override {}
    [[nodiscard]] std::optional<std::string> ChooseFolder(const platform::FolderRequest&) override {
        return std::nullopt;
    }
    [[nodiscard]] std::optional<platform::ChosenFiles>
    ChooseFiles(const platform::OpenFilesRequest&) override {
        return std::nullopt;
    }
    [[nodiscard]] std::uint32_t ShowPopupMenu(const platform::PopupMenuRequest&) override {
        return 0;
    }
    [[nodiscard]] platform::ScreenPoint CursorPosition() override { return {}; }
    [[nodiscard]] std::string TimeOfDay() override { return "00:00:00"; }
};

} // namespace tarvel::fuzz
