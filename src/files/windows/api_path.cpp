/*
 * Converts paths between the program's UTF-8 text and the prefixed wide form. Going in can fail,
 * with the reason left in errno; coming back only strips a prefix, so a path that was relative
 * comes back absolute.
 */
#include "files/windows/api_path.h"

#include "files/system_calls.h"
#include "files/windows/wide_text.h"

#include <cerrno>
#include <string_view>

namespace tarvel::files {
namespace {

constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kLongUncPrefix = L"\\\\?\\UNC\\";
constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";

} // namespace

bool ToApiPath(SystemCalls& calls, const std::string& path, std::wstring* api_path) {
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    const std::wstring wide = Widened(path);
    if (wide.starts_with(kLongPrefix) || wide.starts_with(kDevicePrefix)) {
        *api_path = wide;
        return true;
    }
    // Makes the path absolute, turns '/' into '\' and takes "." and ".." away, which the
    // prefixed form would keep literally.
    std::wstring full;
    if (calls.FullPath(wide, &full) != 0) {
        return false;
    }
    // Tested before the share case, since a device path starts with two backslashes as well:
    // "\\.\x" would otherwise become "\\?\UNC\.\x".
    if (full.starts_with(kDevicePrefix)) {
        *api_path = std::move(full);
    } else if (full.starts_with(L"\\\\")) {
        *api_path = std::wstring(kLongUncPrefix) + full.substr(2);
    } else {
        *api_path = std::wstring(kLongPrefix) + full;
    }
    return true;
}

std::string FromApiPath(const std::wstring& api_path) {
    // The longer prefix goes first because it begins with the shorter one, which would leave
    // "UNC\server\share" of "\\?\UNC\server\share".
    if (api_path.starts_with(kLongUncPrefix)) {
        return "\\\\" + Narrowed(std::wstring_view(api_path).substr(kLongUncPrefix.size()));
    }
    if (api_path.starts_with(kLongPrefix)) {
        return Narrowed(std::wstring_view(api_path).substr(kLongPrefix.size()));
    }
    return Narrowed(api_path);
}

} // namespace tarvel::files
