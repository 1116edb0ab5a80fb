#pragma once
// The global memory and the shell that the common dialogs work through, owned together for one
// window's lifetime. Holds no dialog logic.

#include "dialogs/folder_browser.h"
#include "platform/global_memory.h"
#include "platform/shell.h"

namespace tarvel::dialogs {

class DialogPlatform {
public:
    explicit DialogPlatform(platform::Desktop& desktop) : shell_(memory_, desktop) {}
    DialogPlatform(const DialogPlatform&) = delete;
    DialogPlatform& operator=(const DialogPlatform&) = delete;

    [[nodiscard]] DialogServices services() { return DialogServices{memory_, shell_}; }
    [[nodiscard]] platform::GlobalMemory& memory() { return memory_; }
    [[nodiscard]] platform::Shell& shell() { return shell_; }

private:
    platform::GlobalMemory memory_;
    platform::Shell shell_;
};

} // namespace tarvel::dialogs
