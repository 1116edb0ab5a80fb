#include "ui/input_entry.h"

#include "platform/path_separator.h"

namespace tarvel::ui {
namespace {

const std::string kGap(kEntryGap, ' ');

// True when path is a folder ending in the separator followed by name.
bool PathEndsWithName(std::string_view path, std::string_view name) {
    return path.size() > name.size() && path.ends_with(name) &&
           path[path.size() - name.size() - 1] == platform::kPathSeparator;
}

} // namespace

std::string MakeInputEntry(std::string_view folder, std::string_view name) {
    std::string entry;
    entry.reserve(2 * name.size() + kEntryGap + folder.size());
    entry.append(name).append(kGap).append(folder).append(name);
    return entry;
}

std::optional<InputEntryParts> SplitInputEntry(std::string_view entry) {
    const std::size_t first = entry.find(kGap);
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    // A name with 40 spaces of its own holds a second candidate further on; the right split is
    // the one whose path ends in its name. Runs longer than 40 give a candidate at every offset.
    for (std::size_t at = first; at != std::string_view::npos; at = entry.find(kGap, at + 1)) {
        const std::string_view name = entry.substr(0, at);
        const std::string_view path = entry.substr(at + kEntryGap);
        if (PathEndsWithName(path, name)) {
            return InputEntryParts{std::string(name), std::string(path)};
        }
    }
    return InputEntryParts{std::string(entry.substr(0, first)),
                           std::string(entry.substr(first + kEntryGap))};
}

} // namespace tarvel::ui
