#pragma once
// Writes every byte of a buffer at a file position, going on after a short write or an
// interrupted call; any other failure is answered with the system's reason.

#include "files/result.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvel::files {

class SystemCalls;

Status WriteAll(SystemCalls& calls, int fd, const std::string& path, std::int64_t pos,
                const std::uint8_t* bytes, std::size_t count);

} // namespace tarvel::files
