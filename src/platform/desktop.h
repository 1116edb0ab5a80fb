#pragma once
// Everything that needs a person or a screen goes through this one interface, so that the form's
// handlers run the same in the real window, in batch mode and in tests. Implemented by the Qt
// desktop, the console desktop of batch mode, and the scripted fake of the tests.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvel::platform {

// What the folder browser is asked to show.
struct FolderRequest {
    std::uint32_t owner_window = 0;
    std::string title;
    std::uint32_t flags = 0; // BIF_* bits: 0x1 file-system folders only, 0x2 not below the
                             // domain, 0x4000 files listed too
};

// What the open-files chooser is asked to show.
struct OpenFilesRequest {
    std::uint32_t owner_window = 0;
    std::string title;
    std::string filter_description; // e.g. "All Files      (*.*)"
    std::string filter_pattern;     // e.g. "*.*"
    std::string initial_folder;     // where the chooser starts
    std::uint32_t flags = 0;        // OFN_* bits: 0x200 several files, 0x1000 existing files only
};

// The files chosen: their folder (no trailing separator unless it is the root) and their bare
// names, in the order the chooser gives them.
struct ChosenFiles {
    std::string folder;
    std::vector<std::string> names;
};

// One item of a popup menu as the desktop draws it.
struct PopupMenuItem {
    std::uint32_t id = 0;
    std::string text;
    bool separator = false;
    bool grayed = false;
    bool disabled = false;
    bool checked = false;
    bool radio = false;      // a radio mark rather than a check mark
    bool is_default = false; // drawn in bold
};

// A popup menu to show with its top-left corner at (x, y), in screen pixels.
struct PopupMenuRequest {
    std::uint32_t owner_window = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::vector<PopupMenuItem> items;
};

// What a message box shows. The text is shown whole; the details, a list that may be long, go in
// a part of their own that scrolls when they do not fit and whose text can be selected and
// copied, so that the box never grows beyond the screen.
struct Message {
    std::string text;
    std::string details;  // empty: the box has no such part
    bool warning = false; // a warning icon; otherwise none
};

struct ScreenPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

class Desktop {
public:
    virtual ~Desktop() = default;

    // Hands control to the message loop once: pending window events are processed, then control
    // comes back. Called often during a run, so it must cost next to nothing when nothing waits.
    virtual void ProcessPendingEvents() = 0;

    // Called every few milliseconds while a run waits for the disk between two hand-overs: a
    // window processes its pending events, as at a hand-over, so that a slow disk does not
    // freeze it. It is no hand-over: the run looks at QuitRequested at its next one.
    virtual void KeepResponsive() {}

    // True once the user has asked to close the window; a run stops at its next hand-over.
    [[nodiscard]] virtual bool QuitRequested() const = 0;

    // Runs task on the message loop's thread at one of the loop's next turns, the tasks in the
    // order posted; a task posted by a task runs after the window's events that wait meanwhile.
    // May be called from any thread.
    // Answers false, and runs nothing, where there is no message loop (batch mode): work that
    // hands its results over this way is not to be started there.
    // By value, which the desktops that run the task need: they keep it until its turn.
    // NOLINTNEXTLINE(performance-unnecessary-value-param)
    virtual bool Post(std::function<void()> task) {
        (void)task;
        return false;
    }

    // A modal message box: the message, an OK button only, the caption "Tarvel".
    virtual void MessageBox(const Message& message) = 0;

    // Shows the modal folder chooser. Answers the chosen location's file-system path, the empty
    // text for a location that has none, or nothing when the user cancelled.
    [[nodiscard]] virtual std::optional<std::string> ChooseFolder(const FolderRequest& request) = 0;

    // Shows the modal open-files chooser. Answers the chosen files, or nothing when the user
    // cancelled.
    [[nodiscard]] virtual std::optional<ChosenFiles>
    ChooseFiles(const OpenFilesRequest& request) = 0;

    // Shows the popup menu and waits until it closes; either mouse button chooses. Answers the
    // chosen item's identifier, or 0 when the menu was closed without a choice.
    [[nodiscard]] virtual std::uint32_t ShowPopupMenu(const PopupMenuRequest& request) = 0;

    // Where the mouse cursor is, in screen pixels.
    [[nodiscard]] virtual ScreenPoint CursorPosition() = 0;

    // The wall-clock time of day, "hh:mm:ss" (24-hour, two digits each).
    [[nodiscard]] virtual std::string TimeOfDay() = 0;
};

inline constexpr const char* kApplicationTitle = "Tarvel";

} // namespace tarvel::platform
