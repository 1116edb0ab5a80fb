// A stand-in for git.exe in the tests of folder trees: it appends the arguments it was given
// (as CommandLineToArgvW splits its command line, each followed by a unit separator, a line per
// start) to calls.txt in the folder TARVEL_STUB_GIT names, and answers from that folder:
// "rev-parse" prints rev-parse.txt (exit 0) or, without one, fails as outside a work tree (128);
// "ls-files" prints ls-files.txt.

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

namespace {

std::string Utf8(const wchar_t* text) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(bytes > 0 ? bytes - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), bytes, nullptr, nullptr);
    return narrow;
}

bool PrintFile(const std::wstring& path) {
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (file == nullptr) {
        return false;
    }
    char buffer[4096];
    for (std::size_t got = 0; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        std::fwrite(buffer, 1, got, stdout);
    }
    std::fclose(file);
    return true;
}

} // namespace

int main() {
    wchar_t folder[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"TARVEL_STUB_GIT", folder, MAX_PATH) == 0) {
        return 2;
    }
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    std::string line;
    bool rev_parse = false;
    bool ls_files = false;
    for (int i = 1; i < count; ++i) {
        line += Utf8(words[i]) + '\x1f';
        rev_parse = rev_parse || std::wstring(words[i]) == L"rev-parse";
        ls_files = ls_files || std::wstring(words[i]) == L"ls-files";
    }
    LocalFree(words);
    line += '\n';
    if (FILE* log = _wfopen((std::wstring(folder) + L"\\calls.txt").c_str(), L"ab")) {
        std::fwrite(line.data(), 1, line.size(), log);
        std::fclose(log);
    }
    _setmode(_fileno(stdout), _O_BINARY); // the NULs and line breaks as they are
    if (rev_parse) {
        return PrintFile(std::wstring(folder) + L"\\rev-parse.txt") ? 0 : 128;
    }
    if (ls_files) {
        return PrintFile(std::wstring(folder) + L"\\ls-files.txt") ? 0 : 128;
    }
    return 1;
}
