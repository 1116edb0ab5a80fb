#pragma once
// The separator between a folder and a name in a path.

namespace tarvel::platform {

inline constexpr char kPathSeparator = '/';

} // namespace tarvel::platform
