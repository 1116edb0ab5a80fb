#pragma once
// A desktop with nobody in front of it: hand-overs do nothing, messages go nowhere, every
// chooser and menu is answered as if cancelled, and the user never asks to quit. Batch mode,
// the benchmarks and the fuzz targets start from it and override what they need.

#include "platform/desktop.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tarvel::platform {

class UnattendedDesktop : public Desktop {
public:
    void ProcessPendingEvents() override {}
    [[nodiscard]] bool QuitRequested() const override { return false; }
    void MessageBox(const Message& /*message*/) override {}
    [[nodiscard]] std::optional<std::string>
    ChooseFolder(const FolderRequest& /*request*/) override {
        return std::nullopt;
    }
    [[nodiscard]] std::optional<ChosenFiles>
    ChooseFiles(const OpenFilesRequest& /*request*/) override {
        return std::nullopt;
    }
    [[nodiscard]] std::uint32_t ShowPopupMenu(const PopupMenuRequest& /*request*/) override {
        return 0;
    }
    [[nodiscard]] ScreenPoint CursorPosition() override { return {}; }
    [[nodiscard]] std::string TimeOfDay() override { return "00:00:00"; }
};

} // namespace tarvel::platform
