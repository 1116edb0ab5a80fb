#pragma once
// Windows has no numeric owners and groups; the fields that carry them on POSIX stay 0 there.

#include <cstdint>

namespace tarvel::files {

using uid_t = std::uint32_t;
using gid_t = std::uint32_t;

} // namespace tarvel::files
