#pragma once
// An input entry is the text of one list item: the file name, 40 spaces, then the full path
// (the folder with its trailing separator, and the file name again). These build one and take
// one apart; nothing here touches a file.

#include <optional>
#include <string>
#include <string_view>

namespace tarvel::ui {

inline constexpr std::size_t kEntryGap = 40;

// folder must end with the path separator.
[[nodiscard]] std::string MakeInputEntry(std::string_view folder, std::string_view name);

struct InputEntryParts {
    std::string name; // also the output file's name
    std::string path; // the input file
};

// Splits at the run of 40 spaces after which the full path ends in a separator and the name:
// that is the first run of 40 spaces unless the name itself holds 40 spaces. Text that has no
// run of 40 spaces is no entry.
[[nodiscard]] std::optional<InputEntryParts> SplitInputEntry(std::string_view entry);

} // namespace tarvel::ui
