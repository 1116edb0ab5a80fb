#pragma once
// The main form as a model: every control with its state, the event wiring and the handlers.
// The Qt window binds its widgets to these controls; batch mode and the tests drive them
// directly. Handlers reach the screen, the files and the clock only through the services.

#include "convert/kernels/line_break_kernels.h"
#include "convert/progress.h"
#include "convert/text_encoding.h"
#include "dialogs/folder_browser.h"
#include "files/process_umask.h"
#include "platform/desktop.h"
#include "platform/menus.h"
#include "platform/version.h"
#include "platform/window_registry.h"
#include "ui/controls.h"
#include "ui/entry_conversion.h"
#include "ui/list_box.h"
#include "ui/run_report.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvel::platform {
class Desktop;
}
namespace tarvel::files {
class FileAccess;
}

namespace tarvel::ui {

class FolderDrop;
class PreparedRun;

inline constexpr const char* kStatusReady = " Status:  Ready...";
inline constexpr const char* kDescription =
    "This program will fix line-breaks in an ascii file.  Selecting unix2dos will replace any "
    "LineFeed or CarriageReturn with a CarriageReturn- LineFeed combination (if needed).  "
    "Selecting dos2unix will replace any CarriageReturn-LineFeed with just LineFeed.  "
    "Obviously, this program should not be used on binary files, which could contain these "
    "bytes.";

// The window handle of the main form, owner of its dialogs.
inline constexpr std::uint32_t kMainWindowHandle = 0x0001'0010;

struct FormServices {
    platform::Desktop& desktop;
    files::FileAccess& files;
    dialogs::DialogServices dialogs;
    convert::Kernels kernels = convert::BestKernels();
    // The process's umask, which the outputs' permission bits are reduced by.
    mode_t umask = files::kCommonUmask;
    // Each copy keeps its input's times (batch mode's --keep-date; the window has no such
    // choice).
    bool keep_date = false;
    // Unmarked inputs are texts of this encoding (batch mode's --encoding; the window has no such
    // choice).
    std::optional<convert::TextEncoding> given_encoding = std::nullopt;
    // A text without a last line break gets one (batch mode's --add-eol; see
    // ConvertServices::add_final_line_break).
    bool add_final_line_break = false;
    // How many entries "Start" converts side by side (see side_by_side_run.h); the window
    // converts one after the other.
    int jobs = 1;
    // Whether a quit was asked for, answered on any thread (batch mode: a stop signal came);
    // entries converted side by side look at it after every block.
    std::function<bool()> quit_requested_anywhere = {};
    // Batch mode's fix: each entry's own conversion, in place of the options' direction (the
    // window leaves it empty).
    EntryConversion convert_entry = {};
};

class FrmMain {
public:
    explicit FrmMain(FormServices services);
    ~FrmMain();
    FrmMain(const FrmMain&) = delete;
    FrmMain& operator=(const FrmMain&) = delete;

    // Controls under their designer names.
    Frame Frame1{"Input Files  [0]"};
    ListBox List1;
    PushCheckBox Check1{"Browse For Files"};
    Frame Frame2{"Output Folder"};
    TextBox Text1;
    PushCheckBox Check2{"..."};
    Frame Frame3;
    OptionButton Option1{"unix2dos (LF to CRLF)", true};
    OptionButton Option2{"dos2unix (CRLF to LF)"};
    Label Label3;
    Label Label2{kDescription};
    PushCheckBox Check3{"Start"};
    Label Label4{"Tarvel " + std::string(platform::kVersion)};
    Label Label5{"line breaks, byte for byte"};
    Label Label1{kStatusReady};

    // A mouse button pressed over List1 (1 left, 2 right, 4 middle): the right button over a
    // list with entries offers "Clear List" at the cursor.
    void List1_MouseDown(std::int16_t button, std::int16_t shift, float x, float y);
    // The Menu key, or Shift+F10, with the focus on List1: the same menu, by the same rules,
    // with its corner at `at` (screen pixels: the list's current item).
    void List1_MenuKey(platform::ScreenPoint at);
    // Files dropped on List1 (absolute paths, as a file manager gives them): each becomes an
    // entry as if chosen with "Browse For Files". A folder stands for the files under it, as with
    // batch mode's -r, each named by its path under the folder's parent ("src/sub/f.txt", so
    // that its copy keeps that path under the output folder); they are walked off the message
    // loop's thread and listed in batches from its next turns (see adding_folders). Paths that
    // name nothing are left out without a word; during a run nothing is added.
    void List1_DropFiles(const std::vector<std::string>& paths);
    // "Browse For Files": adds an entry for each chosen file not listed yet.
    void Check1_Click();
    // "...": chooses the output folder.
    void Check2_Click();
    // "Start": converts every entry of List1 into the folder of Text1.
    void Check3_Click();

    // Sets Frame1's caption from List1's item count.
    void ShowInputCount();
    // The entries for names (count of them) in folder, each unless it is listed already, then
    // the new count in the caption: what a confirmed "Browse For Files" does.
    // copy_binary_unchanged: entries met while walking a folder tree in batch mode, whose copy is
    // the file byte for byte when it looks binary, so that the mirrored tree stays whole (see
    // ConvertServices::copy_binary_unchanged); an entry listed already exactly so becomes one
    // too. Entries named one by one are converted.
    void AddInputEntries(std::string folder, const std::vector<std::string>& names,
                         std::int32_t count, bool copy_binary_unchanged = false);

    [[nodiscard]] std::uint32_t hWnd() const { return kMainWindowHandle; }
    [[nodiscard]] platform::HWND List1_hWnd() const { return list1_handle_; }
    [[nodiscard]] platform::WindowRegistry& windows() { return windows_; }
    [[nodiscard]] platform::Menus& menus() { return menus_; }

    [[nodiscard]] bool running() const { return running_; }
    // Whether folders dropped on List1 are still being walked or listed. "Start" starts nothing
    // meanwhile, so that a run never begins on part of a folder; "Clear List" forgets them.
    [[nodiscard]] bool adding_folders() const;
    [[nodiscard]] const RunReport& last_run() const { return last_run_; }
    // What the next run's report starts with: the entries passed over or failed while its list
    // was made (walking a folder tree), counted with the run's own.
    void StartNextRunWith(RunReport seed) { next_run_seed_ = std::move(seed); }
    [[nodiscard]] const convert::Progress& progress() const { return progress_; }

private:
    // "Clear List", unless a run is in progress or the list is empty; at the cursor when `at`
    // is empty.
    void OfferListMenu(std::optional<platform::ScreenPoint> at);
    // Whether an item equal to entry, letter case ignored, names the same file: equal exactly,
    // or both paths lead to one existing file. Names differing in case on a file system that
    // tells case apart are two files, and both are listed. equal_at (optional) gets the index of
    // the item equal exactly, where there is one.
    [[nodiscard]] bool ListedAlready(const std::string& entry, std::int32_t* equal_at = nullptr);
    // A batch of a dropped folder's files, and what of it could not be read: the entries, each
    // copied byte for byte when it looks binary as batch mode's -r does, and the failures for
    // the next run's closing message.
    void TakeFolderEntries(const std::string& parent, const std::vector<std::string>& files,
                           std::vector<EntryFailure> failures);
    // The steps of "Start" (conversion_run.cpp). A run starts only with an output folder that
    // exists, a list with entries, and no dropped folder still being listed.
    [[nodiscard]] bool RunCanStart() const;
    // The report from the next run's seed on, with the start time; the progress starts anew.
    [[nodiscard]] RunReport StartReport();
    void ConvertSideBySide(PreparedRun& run, RunReport& report);
    void ConvertOneAfterTheOther(PreparedRun& run, RunReport& report);
    // Converts the list item at index; true when the run stops there.
    bool ConvertListed(PreparedRun& run, std::int64_t index, RunReport& report);
    // The status line back to ready and the closing message, unless a quit stopped the run.
    void FinishRun(RunReport report);

    FormServices services_;
    platform::WindowRegistry windows_;
    platform::HWND list1_handle_;
    platform::Menus menus_;
    bool running_ = false;
    RunReport last_run_;
    RunReport next_run_seed_;
    convert::Progress progress_;
    // Last, so that its worker has ended before the rest of the form goes.
    std::unique_ptr<FolderDrop> folder_drop_;
};

} // namespace tarvel::ui
