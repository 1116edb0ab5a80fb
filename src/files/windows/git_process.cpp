// git on Windows: git.exe from PATH's absolute folders, started with CreateProcessW and a quoted
// command line (no shell reads it), its standard output through a pipe, standard input and
// error on NUL. Only those handles are passed to it.

#include "files/git_process.h"

#include "files/system_calls.h"
#include "files/unique_fd.h"
#include "files/windows/growing_answer.h"
#include "files/windows/quoted_argument.h"
#include "files/windows/wide_text.h"

#include <array>
#include <cstddef>
#include <utility>
#include <windows.h>

namespace tarvel::files {
namespace {

constexpr std::size_t kReadSize = 64 * 1024;

// A handle that is not a file of the seam's (a process, a thread, a pipe's end given away),
// closed when it goes.
class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE handle = nullptr) : handle_(handle) {}
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() { Reset(); }
    [[nodiscard]] HANDLE get() const { return handle_; }
    [[nodiscard]] bool valid() const {
        return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE;
    }
    void Reset() {
        if (valid()) {
            CloseHandle(handle_);
        }
        handle_ = nullptr;
    }

private:
    HANDLE handle_;
};

bool IsAbsoluteFolder(std::wstring_view folder) {
    return (folder.size() >= 3 && folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/')) ||
           folder.starts_with(L"\\\\");
}

// The absolute folders of PATH, in order (quotes around one taken away).
std::vector<std::wstring> PathFolders() {
    std::wstring path;
    if (!AskGrowing(
            [](wchar_t* buffer, std::uint32_t room) {
                return GetEnvironmentVariableW(L"PATH", buffer, room);
            },
            &path)) {
        return {};
    }
    std::vector<std::wstring> folders;
    std::size_t at = 0;
    while (at <= path.size()) {
        const std::size_t end = std::min(path.find(L';', at), path.size());
        std::wstring folder = path.substr(at, end - at);
        at = end + 1;
        if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"') {
            folder = folder.substr(1, folder.size() - 2);
        }
        if (IsAbsoluteFolder(folder)) {
            folders.push_back(std::move(folder));
        }
    }
    return folders;
}

// git.exe in the first folder of PATH that holds it: never in the working folder, where
// CreateProcessW and SearchPathW would look first, and where the tree being walked may hold one.
std::optional<std::wstring> FindGit(SystemCalls& calls) {
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    for (const std::wstring& folder : PathFolders()) {
        const bool ends_in_separator = folder.ends_with(L'\\') || folder.ends_with(L'/');
        std::wstring candidate = folder + (ends_in_separator ? L"" : L"\\") + L"git.exe";
        const UniqueFd fd(
            calls, calls.OpenHandle(candidate, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING, 0));
        FileInformation information;
        if (fd.valid() && calls.GetInformation(fd.get(), &information) == 0 &&
            (information.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

// Starts program with line, its standard output on out and the rest on nul, passing it those
// two handles alone where Windows lets the list be given.
bool Start(const std::wstring& program, std::wstring line, HANDLE out, HANDLE nul,
           PROCESS_INFORMATION* started) {
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = nul;
    startup.StartupInfo.hStdOutput = out;
    startup.StartupInfo.hStdError = nul;
    std::array<HANDLE, 2> passed{out, nul};
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<std::byte> list_bytes(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_bytes.data());
    const bool listed =
        size != 0 && InitializeProcThreadAttributeList(list, 1, 0, &size) &&
        UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, passed.data(),
                                  sizeof(HANDLE) * passed.size(), nullptr, nullptr);
    DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT;
    if (listed) {
        startup.lpAttributeList = list;
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
    const BOOL created = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, flags,
                                        nullptr, nullptr, &startup.StartupInfo, started);
    if (listed) {
        DeleteProcThreadAttributeList(list);
    }
    return created != 0;
}

} // namespace

std::optional<GitOutput> RunGit(SystemCalls& calls, std::vector<std::string> args) {
    const std::optional<std::wstring> git = FindGit(calls);
    if (!git) {
        return std::nullopt;
    }
    std::vector<std::wstring> arguments;
    arguments.reserve(args.size());
    for (const std::string& arg : args) {
        arguments.push_back(Widened(arg));
    }

    SECURITY_ATTRIBUTES inherited{};
    inherited.nLength = sizeof inherited;
    inherited.bInheritHandle = TRUE;
    HANDLE read_handle = nullptr;
    HANDLE write_handle = nullptr;
    if (!CreatePipe(&read_handle, &write_handle, &inherited, 0)) {
        return std::nullopt;
    }
    const UniqueFd read_end(calls, HandleToLong(read_handle));
    OwnedHandle write_end(write_handle);
    if (!SetHandleInformation(read_handle, HANDLE_FLAG_INHERIT, 0)) {
        return std::nullopt;
    }
    OwnedHandle nul(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0,
                                nullptr));
    if (!nul.valid()) {
        return std::nullopt;
    }
    PROCESS_INFORMATION started{};
    const bool ran =
        Start(*git, CommandLineOf(*git, arguments), write_end.get(), nul.get(), &started);
    // Only git holds the pipe's writing end now: its end reads as the pipe's end.
    write_end.Reset();
    nul.Reset();
    if (!ran) {
        return std::nullopt;
    }
    const OwnedHandle process(started.hProcess);
    const OwnedHandle thread(started.hThread);

    GitOutput output;
    std::array<char, kReadSize> buffer{};
    for (;;) {
        const ssize_t got = calls.Read(read_end.get(), buffer.data(), buffer.size());
        if (got <= 0) {
            break;
        }
        output.out.append(buffer.data(), static_cast<std::size_t>(got));
    }
    DWORD status = 0;
    if (WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(process.get(), &status)) {
        return std::nullopt;
    }
    output.status = static_cast<int>(status);
    return output;
}

} // namespace tarvel::files
