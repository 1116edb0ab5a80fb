#pragma once
// Names in an output folder as the wide API takes them, and the temporary's way out.

#include <string>

namespace tarvel::files {

class OutputFolder;
class SystemCalls;

// The API path of name in the open folder: where the folder stands now (it cannot move while
// it is held), a '\' and the name. False and errno when the folder's place cannot be had.
[[nodiscard]] bool OutputPathIn(SystemCalls& calls, const OutputFolder& folder,
                                const std::string& name, std::wstring* api_path);

// Marks the open temporary fd to vanish when it is closed, a read-only one too; false when
// Windows refuses, and then the caller removes it by its name after closing it.
[[nodiscard]] bool MarkForRemoval(SystemCalls& calls, int fd);

// Removes the closed temporary `name` of folder by its name.
void RemoveTemporary(SystemCalls& calls, const OutputFolder& folder, const std::string& name);

} // namespace tarvel::files
