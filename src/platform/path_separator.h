#pragma once
// The separator between a folder and a name in a path.

namespace tarvel::platform {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

} // namespace tarvel::platform
