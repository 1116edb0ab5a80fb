#include "app/name_list.h"

#include "files/retry.h"
#include "files/system_calls.h"

#include <cerrno>
#include <string_view>

#ifdef _WIN32
#include "files/windows/api_path.h"
#include <windows.h>
#else
#include <fcntl.h>
#endif

namespace tarvel::app {
namespace {

// Large enough that a long list takes few reads, small enough to cost nothing beside it.
constexpr std::size_t kBlockSize = std::size_t{64} << 10;

} // namespace

files::Result<files::UniqueFd> OpenNameList(files::SystemCalls& calls, const std::string& path) {
#ifdef _WIN32
    std::wstring api_path;
    if (!files::ToApiPath(calls, path, &api_path)) {
        return files::SystemError("open", path, errno);
    }
    files::UniqueFd fd(calls,
                       calls.OpenHandle(api_path, GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN));
#else
    // A named pipe is waited for, as any reader of a list would: `--files-from <(find ...)`.
    files::UniqueFd fd(calls, files::RetryInterrupted([&] {
                           return calls.Open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
                       }));
#endif
    if (!fd.valid()) {
        return files::SystemError("open", path, errno);
    }
    return fd;
}

files::Result<std::vector<std::int64_t>>
ReadNameList(files::SystemCalls& calls, int fd, const std::string& shown_name,
             NameSeparator separator, const std::function<void(std::string)>& each_name) {
    const char end = separator == NameSeparator::kNul ? '\0' : '\n';
    std::vector<char> block(kBlockSize);
    std::string name; // the part of the next name read so far
    std::int64_t number = 0;
    std::vector<std::int64_t> empty_names;
    const auto hand_on = [&] {
        ++number;
#ifdef _WIN32
        // A Windows name holds no CR: one at the end is the CR LF of a Windows text file.
        if (separator == NameSeparator::kLineBreak && name.ends_with('\r')) {
            name.pop_back();
        }
#endif
        if (name.empty()) {
            empty_names.push_back(number);
            return;
        }
        each_name(std::move(name));
        name.clear();
    };
    for (;;) {
        const ssize_t got =
            files::RetryInterrupted([&] { return calls.Read(fd, block.data(), block.size()); });
        if (got < 0) {
            return files::SystemError("read", shown_name, errno);
        }
        if (got == 0) {
            break;
        }
        std::string_view bytes(block.data(), static_cast<std::size_t>(got));
        while (!bytes.empty()) {
            const std::size_t cut = bytes.find(end);
            const std::string_view part = bytes.substr(0, cut);
            if (separator == NameSeparator::kLineBreak &&
                part.find('\0') != std::string_view::npos) {
                return files::Error{"read", shown_name,
                                    "name " + std::to_string(number + 1) +
                                        " holds a NUL byte: names that end in NUL bytes (find "
                                        "-print0) need -0 (--null)"};
            }
            name.append(part);
            if (cut == std::string_view::npos) {
                break;
            }
            hand_on();
            bytes.remove_prefix(cut + 1);
        }
    }
    if (!name.empty()) {
        hand_on();
    }
    return empty_names;
}

} // namespace tarvel::app
