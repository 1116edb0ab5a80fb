/*
 * Runs a program found through PATH, feeds it input and collects its standard output and exit
 * status. RunProcess builds the command line and environment block, joins the child to two pipes
 * and closes its own copies of the child's ends once the start was tried. A second thread then
 * writes the input while the calling thread reads until the output ends; the exit status is asked
 * for after both are done. No result means the program was not found, started or waited for; one
 * that ran and failed still gives its output and status.
 */
#include "files/run_process.h"

#include "files/system_calls.h"
#include "files/unique_fd.h"
#include "files/windows/quoted_argument.h"
#include "files/windows/wide_text.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <thread>

namespace tarvel::files {
namespace {

constexpr std::size_t kReadSize = 64 * 1024;

// Windows handles carry 32 significant bits even in 64-bit programs, so the narrowing loses
// nothing and LongToHandle brings the same handle back; INVALID_HANDLE_VALUE becomes -1.
int FdOf(HANDLE handle) {
    return static_cast<int>(HandleToLong(handle));
}

// C:\bin and \\server\share pass; C:bin, which depends on the drive's current folder, and \bin do
// not.
bool IsAbsoluteFolder(std::wstring_view folder) {
    return (folder.size() >= 3 && folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/')) ||
           folder.starts_with(L"\\\\");
}

// PATH's absolute folders alone, quotes around one taken away: a relative entry (".", "bin")
// would lead into the working folder, which may be the very tree being walked.
std::wstring AbsolutePathFolders() {
    // Asked with no room, the call counts the terminator; the second call, whose text fits, does
    // not. For C:\bin that is 7, then 6, so the resize drops the terminator.
    const DWORD path_size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (path_size == 0) {
        return {};
    }
    std::wstring path(path_size, L'\0');
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), path_size));
    std::wstring folders;
    std::size_t at = 0;
    while (at <= path.size()) {
        // Without a further ';' find gives npos, cut here to the path's size: the last entry is
        // taken and at moves past the end, which stops the loop.
        const std::size_t end = std::min(path.find(L';', at), path.size());
        std::wstring folder = path.substr(at, end - at);
        at = end + 1;
        if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"') {
            folder = folder.substr(1, folder.size() - 2);
        }
        if (IsAbsoluteFolder(folder)) {
            folders += (folders.empty() ? L"" : L";") + folder;
        }
    }
    return folders;
}

// The program's full path, looked up in PATH's absolute folders alone (never the current
// folder first, as CreateProcessW would), with ".exe" added to a bare name.
std::wstring FoundOnPath(const std::wstring& program) {
    const std::wstring path = AbsolutePathFolders();
    if (path.empty()) {
        return {};
    }
    std::wstring found(MAX_PATH, L'\0');
    for (;;) {
        // The answer leaves out the terminator when the path fits and counts it when it does not,
        // so only a size below the buffer's is success. A path of 300 characters answers 301
        // first, then 300 in the grown buffer.
        const DWORD size = SearchPathW(path.c_str(), program.c_str(), L".exe",
                                       static_cast<DWORD>(found.size()), found.data(), nullptr);
        if (size == 0) {
            return {};
        }
        if (size < found.size()) {
            found.resize(size);
            return found;
        }
        found.resize(size);
    }
}

// This program's environment block with setting's variables in place of any of the same name.
std::wstring ChildEnvironment(const std::vector<std::string>& setting) {
    std::vector<std::wstring> wide_setting;
    for (const std::string& variable : setting) {
        wide_setting.push_back(Widened(variable));
    }
    std::wstring block;
    if (wchar_t* strings = GetEnvironmentStringsW(); strings != nullptr) {
        // The block is a run of terminated strings closed by an empty one, hence the stop at a
        // lone terminator and the step of size + 1.
        for (const wchar_t* variable = strings; *variable != L'\0';) {
            const std::wstring_view text(variable);
            // The search for '=' starts at 1 because Windows keeps entries such as =C:=C:\work,
            // whose names begin with one. The name keeps its closing '=', so that PATH= does not
            // match PATHEXT=.
            const std::wstring_view name = text.substr(0, text.find(L'=', 1) + 1);
            bool replaced = false;
            for (const std::wstring& set : wide_setting) {
                replaced = replaced || set.starts_with(name);
            }
            if (!replaced) {
                block.append(text);
                block += L'\0';
            }
            variable += text.size() + 1;
        }
        FreeEnvironmentStringsW(strings);
    }
    for (const std::wstring& set : wide_setting) {
        block += set;
        block += L'\0';
    }
    block += L'\0';
    return block;
}

// A pipe whose end for the child is inherited and whose end for this program is not.
bool MakePipe(SystemCalls& calls, UniqueFd& read_end, UniqueFd& write_end, bool child_reads) {
    // Both ends are created inheritable, then this program's end loses the flag. A child that
    // inherited the writing end of its own input would never see that input end.
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_handle = nullptr;
    HANDLE write_handle = nullptr;
    if (!CreatePipe(&read_handle, &write_handle, &inherited, 0)) {
        return false;
    }
    read_end = UniqueFd(calls, FdOf(read_handle));
    write_end = UniqueFd(calls, FdOf(write_handle));
    return SetHandleInformation(child_reads ? write_handle : read_handle, HANDLE_FLAG_INHERIT, 0) !=
           0;
}

} // namespace

std::optional<ProcessOutput> RunProcess(SystemCalls& calls, std::vector<std::string> command,
                                        std::string_view input,
                                        const std::vector<std::string>& setting) {
    // The command must hold at least the program's name: front() of an empty vector is undefined.
    const std::wstring program = FoundOnPath(Widened(command.front()));
    if (program.empty()) {
        return std::nullopt;
    }
    std::vector<std::wstring> arguments;
    for (std::size_t i = 1; i < command.size(); ++i) {
        arguments.push_back(Widened(command[i]));
    }
    std::wstring line = CommandLineOf(program, arguments);
    std::wstring environment = ChildEnvironment(setting);

    UniqueFd from_child;
    UniqueFd child_out;
    UniqueFd child_in;
    UniqueFd to_child;
    if (!MakePipe(calls, from_child, child_out, false) ||
        !MakePipe(calls, child_in, to_child, true)) {
        return std::nullopt;
    }
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // Failing to open NUL does not stop the run; the child then gets a null error handle.
    const UniqueFd nowhere(calls, FdOf(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE,
                                                   &inherited, OPEN_EXISTING, 0, nullptr)));
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = LongToHandle(child_in.get());
    startup.hStdOutput = LongToHandle(child_out.get());
    startup.hStdError = nowhere.valid() ? LongToHandle(nowhere.get()) : nullptr;
    PROCESS_INFORMATION started{};
    // CreateProcessW may write into the command line, so it gets a buffer of our own. The child's
    // ends are closed here right after: while child_out stayed open in this program, the read loop
    // below would never meet the pipe's end.
    const BOOL ran = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                    CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT,
                                    environment.data(), nullptr, &startup, &started);
    (void)child_out.Close();
    (void)child_in.Close();
    if (!ran) {
        return std::nullopt;
    }
    const UniqueFd process(calls, FdOf(started.hProcess));
    const UniqueFd thread(calls, FdOf(started.hThread));

    // Its input is written beside, so that neither pipe waits on the other; a child that ends
    // early makes the write fail, which ends the writing.
    std::thread writer([&calls, &to_child, input] {
        // A write may take only a part, so the next one starts after it: of 100000 bytes with
        // 65536 taken, 34464 remain. Empty input skips the loop, and the close after it tells the
        // child at once that nothing comes.
        for (std::size_t written = 0; written < input.size();) {
            const ssize_t put =
                calls.Write(to_child.get(), input.data() + written, input.size() - written);
            if (put <= 0) {
                break;
            }
            written += static_cast<std::size_t>(put);
        }
        (void)to_child.Close();
    });
    ProcessOutput output;
    std::array<char, kReadSize> buffer{};
    for (;;) {
        const ssize_t got = calls.Read(from_child.get(), buffer.data(), buffer.size());
        // The pipe's end and a failed read both stop the loop, and what was read so far is kept.
        if (got <= 0) {
            break;
        }
        output.out.append(buffer.data(), static_cast<std::size_t>(got));
    }
    (void)from_child.Close();
    // The writer uses to_child and the caller's input by reference, so it must be done before this
    // function returns.
    writer.join();
    DWORD status = 0;
    // A child can close its output before it exits, and until then its exit code would read as
    // STILL_ACTIVE (259); hence the wait first.
    if (WaitForSingleObject(LongToHandle(process.get()), INFINITE) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(LongToHandle(process.get()), &status)) {
        return std::nullopt;
    }
    // Codes with the top bit set turn negative: 0xC0000005 becomes -1073741819.
    output.status = static_cast<int>(status);
    return output;
}

} // namespace tarvel::files
