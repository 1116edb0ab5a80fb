#pragma once
// The form in which a path goes to the wide API: absolute, and with the "\\?\" prefix that
// lifts the 260-character limit and, for a name added to a folder's path, keeps names such as
// "con" from being read as devices and a trailing space or dot from being trimmed.

#include <string>

namespace tarvel::files {

class SystemCalls;

// path (UTF-8, relative to the working folder or absolute, '/' or '\' between names) as the
// wide API takes it; false and errno when it cannot be made absolute. A path in the device
// namespace ("\\.\...") is left as it is.
[[nodiscard]] bool ToApiPath(SystemCalls& calls, const std::string& path, std::wstring* api_path);

// An API path as a person knows it, without the prefix ("\\?\C:\a" gives "C:\a",
// "\\?\UNC\server\share" gives "\\server\share"), in UTF-8.
[[nodiscard]] std::string FromApiPath(const std::wstring& api_path);

} // namespace tarvel::files
