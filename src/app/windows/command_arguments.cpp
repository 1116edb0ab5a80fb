#include "app/windows/command_arguments.h"

#include "app/windows/command_words.h"

#include "files/windows/growing_answer.h"
#include "files/windows/wide_text.h"

#include <charconv>
#include <cstddef>
#include <system_error>
#include <windows.h>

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

// Whether path's last step is "." or ".." ("src\.", ".."): with -r such a folder stands for its
// files, without a folder of their own, as cp -r copies "src/.". The full path loses the step.
bool EndsInDotStep(const std::string& path) {
    const std::size_t end = path.find_last_not_of("\\/");
    if (end == std::string::npos) {
        return false;
    }
    const std::size_t cut = path.find_last_of("\\/:", end);
    const std::size_t start = cut == std::string::npos ? 0 : cut + 1;
    const std::string last = path.substr(start, end + 1 - start);
    return last == "." || last == "..";
}

std::string Mark(std::size_t i) {
    return std::string(1, '\0') + std::to_string(i);
}

// Which words the command line's parser takes as file arguments. Each candidate gets a mark
// no typed argument can hold (a NUL and its number) at its end; a mark that comes back among
// the parsed files shows its word is a file argument, not an option's value.
std::vector<bool> FileArguments(const std::vector<std::string>& arguments,
                                const std::vector<bool>& candidates) {
    std::vector<std::string> marked = arguments;
    for (std::size_t i = 0; i < marked.size(); ++i) {
        if (candidates[i]) {
            marked[i] += Mark(i);
        }
    }
    std::vector<bool> files(arguments.size(), false);
    for (const std::string& file : ParseCommandLine(marked).files) {
        const std::size_t mark = file.rfind('\0');
        if (mark == std::string::npos) {
            continue;
        }
        std::size_t i = 0;
        const char* const end = file.data() + file.size();
        const auto [stop, failed] = std::from_chars(file.data() + mark + 1, end, i);
        if (failed == std::errc{} && stop == end && i < marked.size() && file == marked[i]) {
            files[i] = true;
        }
    }
    return files;
}

} // namespace

std::vector<std::string> ExpandedArguments(std::wstring_view line, FolderListing& listing) {
    const std::vector<CommandWord> words = SplitCommandWords(line);
    std::vector<std::string> arguments;
    std::vector<bool> candidates;
    for (const CommandWord& word : words) {
        arguments.push_back(files::Narrowed(word.text));
        candidates.push_back(word.bare_wildcard && !word.quoted_wildcard);
    }
    const std::vector<bool> file_arguments = FileArguments(arguments, candidates);
    std::vector<std::string> expanded;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::vector<std::wstring> paths =
            file_arguments[i] ? ExpandPattern(words[i].text, listing) : std::vector<std::wstring>{};
        if (paths.empty()) {
            expanded.push_back(std::move(arguments[i]));
            continue;
        }
        for (const std::wstring& path : paths) {
            expanded.push_back(files::Narrowed(path));
        }
    }
    return expanded;
}

std::vector<std::string> WideCommandLineArguments() {
    WindowsFolderListing listing;
    return ExpandedArguments(GetCommandLineW(), listing);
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
        if (command.filter && file == "-") {
            continue;
        }
        const bool dot_step = command.recursive && EndsInDotStep(file);
        file = FullPath(file);
        if (dot_step) {
            file += file.ends_with('\\') ? "." : "\\.";
        }
    }
}

} // namespace tarvel::app
