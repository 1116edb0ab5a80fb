#include "win32/win32_desktop.h"

#include "files/windows/wide_text.h"
#include "platform/time_of_day.h"
#include "win32/message_dialog.h"
#include "win32/message_layout.h"

#include <cderr.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shlobj.h>

#include <memory>
#include <utility>
#include <vector>

namespace tarvel::win32 {
namespace {

// Room for the answer of the open-files dialog: about 50,000 names of 20 characters. Should a
// selection need more, the dialog says so rather than the choice being lost without a word.
constexpr DWORD kFileBufferChars = 1U << 20;

// The request's flags the dialog is given as they are; the Explorer style is always asked for,
// and the program's current directory is left where it is.
constexpr DWORD kRequestFlags = OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY |
                                OFN_NONETWORKBUTTON | OFN_LONGNAMES | OFN_PATHMUSTEXIST;

struct MenuDeleter {
    void operator()(HMENU menu) const { DestroyMenu(menu); }
};
using UniqueMenu = std::unique_ptr<std::remove_pointer_t<HMENU>, MenuDeleter>;

struct ItemListDeleter {
    void operator()(ITEMIDLIST* list) const { CoTaskMemFree(list); }
};
using UniqueItemList = std::unique_ptr<ITEMIDLIST, ItemListDeleter>;

// Selects the folder that data names (a path) once the browser is up. By its item identifier
// list rather than by its path, which the shell resolves one level only in some versions.
int CALLBACK PreselectFolder(HWND dialog, UINT message, LPARAM /*lparam*/, LPARAM data) {
    if (message != BFFM_INITIALIZED || data == 0) {
        return 0;
    }
    ITEMIDLIST* folder = nullptr;
    if (FAILED(SHParseDisplayName(reinterpret_cast<const wchar_t*>(data), nullptr, &folder, 0,
                                  nullptr)) ||
        folder == nullptr) {
        return 0;
    }
    const UniqueItemList owned(folder);
    SendMessageW(dialog, BFFM_SETSELECTIONW, FALSE, reinterpret_cast<LPARAM>(owned.get()));
    // The keyboard starts at the selected folder: the tree takes the focus once the dialog is
    // up (posted, since the dialog gives the focus to its first control after this returns).
    if (HWND tree = FindWindowExW(dialog, nullptr, WC_TREEVIEWW, nullptr); tree != nullptr) {
        PostMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(tree), TRUE);
    }
    return 0;
}

std::wstring CurrentDirectory() {
    const DWORD length = GetCurrentDirectoryW(0, nullptr);
    if (length == 0) {
        return {};
    }
    std::wstring folder(length, L'\0');
    folder.resize(GetCurrentDirectoryW(length, folder.data()));
    return folder;
}

// "C:\" keeps its separator; any other folder loses a trailing one.
std::wstring WithoutTrailingSeparator(std::wstring folder) {
    if (folder.size() > 1 && folder.back() == L'\\' && folder[folder.size() - 2] != L':') {
        folder.pop_back();
    }
    return folder;
}

// The Explorer-style answer: a full path and a NUL for one file; for several the folder, a NUL,
// each name and a NUL, then one more NUL.
platform::ChosenFiles ReadAnswer(const std::vector<wchar_t>& buffer, WORD file_offset) {
    platform::ChosenFiles files;
    const std::wstring first(buffer.data());
    const std::size_t after_first = first.size() + 1;
    if (after_first >= buffer.size() || buffer[after_first] == L'\0') {
        const std::size_t cut = std::min<std::size_t>(file_offset, first.size());
        files.folder = files::Narrowed(WithoutTrailingSeparator(first.substr(0, cut)));
        files.names.push_back(files::Narrowed(first.substr(cut)));
        return files;
    }
    files.folder = files::Narrowed(WithoutTrailingSeparator(first));
    for (std::size_t at = after_first; at < buffer.size() && buffer[at] != L'\0';) {
        const std::wstring name(buffer.data() + at);
        files.names.push_back(files::Narrowed(name));
        at += name.size() + 1;
    }
    return files;
}

} // namespace

void DispatchOne(HWND main_window, MSG& msg) {
    if (main_window != nullptr && IsDialogMessageW(main_window, &msg) != 0) {
        return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

void Win32Desktop::SetMainWindow(HWND window) {
    std::deque<std::function<void()>> dropped;
    const std::scoped_lock lock(posted_mutex_);
    main_window_ = window;
    if (window == nullptr) {
        dropped.swap(posted_);
        wake_sent_ = false;
    }
}

bool Win32Desktop::Post(std::function<void()> task) {
    const std::scoped_lock lock(posted_mutex_);
    if (main_window_ == nullptr) {
        return false;
    }
    if (!wake_sent_) {
        if (PostMessageW(main_window_, kRunPostedMessage, 0, 0) == 0) {
            return false;
        }
        wake_sent_ = true;
    }
    posted_.push_back(std::move(task));
    return true;
}

void Win32Desktop::RunPosted() {
    std::deque<std::function<void()>> tasks;
    {
        const std::scoped_lock lock(posted_mutex_);
        tasks.swap(posted_);
        wake_sent_ = false;
    }
    for (std::function<void()>& task : tasks) {
        task();
    }
}

void Win32Desktop::Pump() {
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) != 0) {
        if (msg.message == WM_QUIT) {
            // The run stops at its next hand-over; the main loop then sees the quit.
            quit_requested_ = true;
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        DispatchOne(main_window_, msg);
    }
}

Win32Desktop::Win32Desktop(platform::HandOverThrottle::Clock clock) : throttle_(std::move(clock)) {}

std::int64_t Win32Desktop::TickCount() {
    return static_cast<std::int64_t>(GetTickCount64());
}

void Win32Desktop::ProcessPendingEvents() {
    if (throttle_.HandOverDue()) {
        Pump();
        RestartClock();
    }
}

void Win32Desktop::KeepResponsive() {
    if (throttle_.Due()) {
        Pump();
        RestartClock();
    }
}

void Win32Desktop::MessageBox(const platform::Message& message) {
    ShowMessageDialog(main_window_, message);
    RestartClock();
}

std::optional<std::string> Win32Desktop::ChooseFolder(const platform::FolderRequest& request) {
    const std::wstring title = files::Widened(request.title);
    const std::wstring start = last_folder_.empty() ? CurrentDirectory() : last_folder_;
    std::wstring display(MAX_PATH, L'\0');
    BROWSEINFOW info{};
    info.hwndOwner = main_window_;
    info.pszDisplayName = display.data();
    info.lpszTitle = title.c_str();
    info.ulFlags = request.flags;
    info.lpfn = PreselectFolder;
    info.lParam = reinterpret_cast<LPARAM>(start.c_str());
    const UniqueItemList chosen(SHBrowseForFolderW(&info));
    RestartClock();
    if (chosen == nullptr) {
        return std::nullopt;
    }
    // A location without a file-system path (the Control Panel, say) answers the empty text.
    std::wstring path(MAX_PATH, L'\0');
    if (SHGetPathFromIDListW(chosen.get(), path.data()) == 0) {
        return std::string();
    }
    path.resize(wcslen(path.c_str()));
    if (!path.empty()) {
        last_folder_ = path;
    }
    return files::Narrowed(path);
}

std::optional<platform::ChosenFiles>
Win32Desktop::ChooseFiles(const platform::OpenFilesRequest& request) {
    // The filter: description, NUL, pattern, NUL, and the string's own NUL to end the list.
    std::wstring filter = files::Widened(request.filter_description);
    filter += L'\0';
    filter += files::Widened(request.filter_pattern);
    filter += L'\0';
    const std::wstring title = files::Widened(request.title);
    const std::wstring initial_folder = files::Widened(request.initial_folder);
    std::vector<wchar_t> buffer(kFileBufferChars, L'\0');

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = main_window_;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = kFileBufferChars;
    dialog.lpstrTitle = title.c_str();
    dialog.lpstrInitialDir = initial_folder.empty() ? nullptr : initial_folder.c_str();
    dialog.Flags = (request.flags & kRequestFlags) | OFN_EXPLORER | OFN_NOCHANGEDIR;
    const BOOL chosen = GetOpenFileNameW(&dialog);
    RestartClock();
    if (chosen == 0) {
        if (CommDlgExtendedError() == FNERR_BUFFERTOOSMALL) {
            MessageBox({.text = "Too many files were chosen at once; none was added.",
                        .details = "Choose fewer files at a time, or drop them on the list."});
        }
        return std::nullopt;
    }
    return ReadAnswer(buffer, dialog.nFileOffset);
}

std::uint32_t Win32Desktop::ShowPopupMenu(const platform::PopupMenuRequest& request) {
    const UniqueMenu menu(CreatePopupMenu());
    if (menu == nullptr) {
        return 0;
    }
    for (const platform::PopupMenuItem& item : request.items) {
        if (item.separator) {
            AppendMenuW(menu.get(), MF_SEPARATOR, item.id, nullptr);
            continue;
        }
        UINT flags = MF_STRING;
        flags |= item.grayed ? MF_GRAYED : 0U;
        flags |= item.disabled ? MF_DISABLED : 0U;
        flags |= item.checked && !item.radio ? MF_CHECKED : 0U;
        AppendMenuW(menu.get(), flags, item.id, files::Widened(item.text).c_str());
        if (item.radio) {
            CheckMenuRadioItem(menu.get(), item.id, item.id, item.id, MF_BYCOMMAND);
        }
        if (item.is_default) {
            SetMenuDefaultItem(menu.get(), item.id, FALSE);
        }
    }
    // The owner must be the foreground window, or the menu does not close when the user clicks
    // elsewhere; the null message afterwards lets the menu's loop end cleanly.
    HWND owner = main_window_;
    if (owner != nullptr) {
        SetForegroundWindow(owner);
    }
    const BOOL chosen =
        TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN,
                       request.x, request.y, 0, owner, nullptr);
    if (owner != nullptr) {
        PostMessageW(owner, WM_NULL, 0, 0);
    }
    RestartClock();
    return chosen > 0 ? static_cast<std::uint32_t>(chosen) : 0;
}

platform::ScreenPoint Win32Desktop::CursorPosition() {
    POINT at{};
    GetCursorPos(&at);
    return platform::ScreenPoint{at.x, at.y};
}

std::string Win32Desktop::TimeOfDay() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return platform::FormatTimeOfDay(now.wHour, now.wMinute, now.wSecond);
}

} // namespace tarvel::win32
