#pragma once
// The global memory, the shell and the common dialog library that the dialogs work through, owned
// together for one window's lifetime. Holds no dialog logic.

#include "dialogs/folder_browser.h"
#include "platform/common_dialogs.h"
#include "platform/global_memory.h"
#include "platform/shell.h"

namespace tarvel::dialogs {

class DialogPlatform {
public:
    explicit DialogPlatform(platform::Desktop& desktop)
        : shell_(memory_, desktop), common_dialogs_(memory_, desktop) {}
    DialogPlatform(const DialogPlatform&) = delete;
    DialogPlatform& operator=(const DialogPlatform&) = delete;

    [[nodiscard]] DialogServices services() {
        return DialogServices{memory_, shell_, common_dialogs_};
    }
    [[nodiscard]] platform::GlobalMemory& memory() { return memory_; }
    [[nodiscard]] platform::Shell& shell() { return shell_; }
    [[nodiscard]] platform::CommonDialogs& common_dialogs() { return common_dialogs_; }

private:
    platform::GlobalMemory memory_;
    platform::Shell shell_;
    platform::CommonDialogs common_dialogs_;
};

} // namespace tarvel::dialogs
