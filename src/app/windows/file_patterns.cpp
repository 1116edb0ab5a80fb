#include "app/windows/file_patterns.h"

#include <algorithm>
#include <cstddef>
#include <windows.h>

namespace tarvel::app {
namespace {

bool IsHighSurrogate(wchar_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

// One character from text at at: a surrogate pair is one.
std::size_t CharacterLength(std::wstring_view text, std::size_t at) {
    return at + 1 < text.size() && IsHighSurrogate(text[at]) ? 2 : 1;
}

// Windows compares names by their upper-case forms, locale aside.
std::wstring UpperCase(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    std::wstring upper(text.size(), L'\0');
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(), length, upper.data(),
                      length, nullptr, nullptr, 0) != length) {
        return std::wstring(text);
    }
    return upper;
}

// '*' and '?' against the whole of name, both upper case. A '*' goes back to its last place
// and takes one character more when what follows it fails.
bool Matches(std::wstring_view pattern, std::wstring_view name) {
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t star = std::wstring_view::npos;
    std::size_t star_name = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == L'*') {
            star = ++p;
            star_name = n;
            continue;
        }
        if (p < pattern.size() && pattern[p] == L'?') {
            ++p;
            n += CharacterLength(name, n);
            continue;
        }
        if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
            continue;
        }
        if (star == std::wstring_view::npos) {
            return false;
        }
        p = star;
        star_name += CharacterLength(name, star_name);
        n = star_name;
    }
    while (p < pattern.size() && pattern[p] == L'*') {
        ++p;
    }
    return p == pattern.size();
}

bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

bool HasWildcard(std::wstring_view text) {
    return text.find_first_of(L"*?") != std::wstring_view::npos;
}

// Where the last part of the path begins: after its last separator, or after a drive's colon.
std::size_t LastPartStart(std::wstring_view path) {
    for (std::size_t at = path.size(); at > 0; --at) {
        if (IsSeparator(path[at - 1])) {
            return at;
        }
    }
    return path.size() >= 2 && path[1] == L':' ? 2 : 0;
}

class FindHandle {
public:
    explicit FindHandle(HANDLE handle) : handle_(handle) {}
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    ~FindHandle() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            FindClose(handle_);
        }
    }
    [[nodiscard]] HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

} // namespace

std::vector<std::wstring> WindowsFolderListing::Names(const std::wstring& folder) {
    const std::wstring pattern = folder + L"*";
    WIN32_FIND_DATAW data{};
    const FindHandle find(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data,
                                           FindExSearchNameMatch, nullptr,
                                           FIND_FIRST_EX_LARGE_FETCH));
    std::vector<std::wstring> names;
    if (find.get() == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        names.emplace_back(data.cFileName);
    } while (FindNextFileW(find.get(), &data) != 0);
    return names;
}

bool NameMatchesPattern(std::wstring_view pattern, std::wstring_view name) {
    const std::wstring upper_pattern = UpperCase(pattern);
    const std::wstring upper_name = UpperCase(name);
    if (Matches(upper_pattern, upper_name)) {
        return true;
    }
    // "x*.*" also takes "xyz": on Windows a final ".*" matches no extension at all.
    const std::wstring_view any_extension = L".*";
    return upper_pattern.ends_with(any_extension) && upper_name.find(L'.') == std::wstring::npos &&
           Matches(std::wstring_view(upper_pattern)
                       .substr(0, upper_pattern.size() - any_extension.size()),
                   upper_name);
}

std::vector<std::wstring> ExpandPattern(const std::wstring& word, FolderListing& listing) {
    const std::size_t last_part = LastPartStart(word);
    const std::wstring folder = word.substr(0, last_part);
    const std::wstring pattern = word.substr(last_part);
    // The "?" of "\\?\C:\..." is no wildcard.
    const std::wstring_view long_path_prefix = L"\\\\?\\";
    const std::wstring_view folder_wildcards =
        std::wstring_view(folder).substr(folder.starts_with(long_path_prefix) ? 4 : 0);
    if (!HasWildcard(pattern) || HasWildcard(folder_wildcards)) {
        return {};
    }
    std::vector<std::wstring> names;
    for (std::wstring& name : listing.Names(folder)) {
        if (name != L"." && name != L".." && NameMatchesPattern(pattern, name)) {
            names.push_back(std::move(name));
        }
    }
    // Sorted as Windows lists names: by their upper-case forms, and ties by their code units.
    std::vector<std::pair<std::wstring, std::wstring>> keyed;
    keyed.reserve(names.size());
    for (std::wstring& name : names) {
        keyed.emplace_back(UpperCase(name), std::move(name));
    }
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::wstring> paths;
    paths.reserve(keyed.size());
    for (const auto& [key, name] : keyed) {
        paths.push_back(folder + name);
    }
    return paths;
}

} // namespace tarvel::app
