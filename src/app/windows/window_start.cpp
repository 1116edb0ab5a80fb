/*
 * Builds the window program's path from the folder of the running executable, passes on the
 * arguments as they were typed, and starts it without waiting for it. Each step that fails ends in
 * one line on err and the same exit status.
 */
#include "app/windows/window_start.h"

#include "app/windows/command_arguments.h"
#include "files/windows/growing_answer.h"
#include "files/windows/wide_text.h"

#include <string>
#include <windows.h>

namespace tarvel::app {
namespace {

constexpr int kExitUsage = 2;

// This program's own file, never looked up in the working folder or the search path.
std::wstring OwnProgram() {
    std::wstring path;
    if (!files::AskGrowing(
            [](wchar_t* buffer, std::uint32_t room) {
                return GetModuleFileNameW(nullptr, buffer, room);
            },
            &path)) {
        // The empty path has no '\', so StartWindowProgram reports it as a folder that cannot be
        // found.
        return {};
    }
    return path;
}

// Windows' own words for error, without the closing full stop and line break.
std::string SystemReason(DWORD error) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
    // pointer; it has to be released with LocalFree, after the copy is made. IGNORE_INSERTS is
    // needed because no values are given for placeholders such as %1.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || text == nullptr) {
        return "error " + std::to_string(error);
    }
    std::wstring reason(text, length);
    LocalFree(text);
    // "Access is denied." and its line break become "Access is denied", which fits inside the
    // caller's sentence.
    while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' ||
                               reason.back() == L' ' || reason.back() == L'.')) {
        reason.pop_back();
    }
    return files::Narrowed(reason);
}

} // namespace

int StartWindowProgram(std::ostream& err) {
    const std::wstring own = OwnProgram();
    const std::size_t cut = own.rfind(L'\\');
    if (cut == std::wstring::npos) {
        err << "tarvel: cannot find the folder of this program\n";
        return kExitUsage;
    }
    const std::wstring window = own.substr(0, cut + 1) + L"tarvel-window.exe";
    // The quotes keep a folder name with spaces in one piece, so the new program finds its
    // arguments where its own name ends.
    std::wstring command_line = L"\"" + window + L"\"";
    if (const std::wstring rest = ArgumentsAfterProgramName(); !rest.empty()) {
        command_line += L" " + rest;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // CreateProcessW may write into the command line, so it gets a buffer of its own that can be
    // changed.
    if (!CreateProcessW(window.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &started)) {
        // Read before anything is printed, as later calls may overwrite the error code.
        const DWORD error = GetLastError();
        err << "tarvel: cannot start the window program '" << files::Narrowed(window)
            << "': " << SystemReason(error) << "; for batch mode see 'tarvel --help'\n";
        return kExitUsage;
    }
    // Closing these handles does not end the new process; it only gives up this program's hold on
    // it.
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return 0;
}

} // namespace tarvel::app
