#include "app/windows/command_arguments.h"

#include "files/windows/growing_answer.h"
#include "files/windows/wide_text.h"

#include <windows.h>
#include <shellapi.h>

namespace tarvel::app {
namespace {

std::string FullPath(const std::string& path) {
    const std::wstring wide = files::Widened(path);
    std::wstring full;
    if (!files::AskGrowing(
            [&](wchar_t* buffer, std::uint32_t room) {
                return GetFullPathNameW(wide.c_str(), room, buffer, nullptr);
            },
            &full)) {
        return path;
    }
    return files::Narrowed(full);
}

} // namespace

std::vector<std::string> WideCommandLineArguments() {
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    if (words == nullptr) {
        return arguments;
    }
    for (int i = 1; i < count; ++i) {
        arguments.push_back(files::Narrowed(words[i]));
    }
    LocalFree(words);
    return arguments;
}

std::wstring ArgumentsAfterProgramName() {
    const std::wstring_view line = GetCommandLineW();
    std::size_t at = 0;
    // The program's name ends at the closing quote when it is quoted, else at white space.
    if (!line.empty() && line.front() == L'"') {
        const std::size_t close = line.find(L'"', 1);
        at = close == std::wstring_view::npos ? line.size() : close + 1;
    } else {
        while (at < line.size() && line[at] != L' ' && line[at] != L'\t') {
            ++at;
        }
    }
    while (at < line.size() && (line[at] == L' ' || line[at] == L'\t')) {
        ++at;
    }
    return std::wstring(line.substr(at));
}

void UseFullPaths(Command& command) {
    if (!command.output_folder.empty()) {
        command.output_folder = FullPath(command.output_folder);
    }
    for (std::string& file : command.files) {
        if (!(command.filter && file == "-")) {
            file = FullPath(file);
        }
    }
}

} // namespace tarvel::app
