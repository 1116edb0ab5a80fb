#include "ui/run_report.h"

#include "platform/path_separator.h"

#include <map>
#include <optional>
#include <utility>

namespace tarvel::ui {
namespace {

// One line of the details and the folder it stands under; an empty folder for a line that names
// its path itself.
struct FolderLine {
    std::string folder;
    std::string line;
};

// The folder of path when path is that folder followed by name; nothing otherwise.
std::optional<std::string> FolderOf(const std::string& path, const std::string& name) {
    if (name.empty() || path.size() <= name.size() || !path.ends_with(name)) {
        return std::nullopt;
    }
    const std::size_t cut = path.size() - name.size();
    if (path[cut - 1] != platform::kPathSeparator) {
        return std::nullopt;
    }
    return path.substr(0, cut);
}

// Where an entry's line stands: the folder that holds the file, and the file's own name there.
// An entry from a folder tree, named by its path ("src/sub/f.txt"), stands under its own
// subfolder, so that each subfolder is named once.
struct Place {
    std::string folder;
    std::string name;
};

std::optional<Place> PlaceOf(const std::string& path, const std::string& name) {
    std::optional<std::string> folder = FolderOf(path, name);
    if (!folder) {
        return std::nullopt;
    }
    const std::size_t cut = name.rfind(platform::kPathSeparator);
    if (cut == std::string::npos) {
        return Place{std::move(*folder), name};
    }
    return Place{*folder + name.substr(0, cut + 1), name.substr(cut + 1)};
}

FolderLine LineOf(const EntryFailure& entry) {
    const files::Error& error = entry.error;
    if (auto place = PlaceOf(error.path, entry.name)) {
        return {std::move(place->folder),
                place->name + ": cannot " + error.operation + ": " + error.reason};
    }
    return {"", entry.Line()};
}

FolderLine LineOf(const SkippedEntry& entry) {
    if (auto place = PlaceOf(entry.input_path, entry.name)) {
        return {std::move(place->folder), place->name + ": " + entry.Reason(entry.same_file_as)};
    }
    return {"", entry.input_path + ": " + entry.Reason(entry.same_file_as)};
}

FolderLine LineOf(const BinaryEntry& entry) {
    if (auto place = PlaceOf(entry.input_path, entry.name)) {
        return {std::move(place->folder), std::move(place->name)};
    }
    return {"", entry.input_path};
}

// The heading, then the lines that name their own path, then each folder once (in the order the
// entries first meet it) with its entries' lines indented under it.
template <typename Entry>
void AppendEntries(std::string& details, const std::string& heading,
                   const std::vector<Entry>& entries) {
    if (!details.empty()) {
        details.append("\n\n");
    }
    details.append(heading);
    std::vector<std::string> folders;
    std::map<std::string, std::vector<std::string>> lines_in;
    for (const Entry& entry : entries) {
        FolderLine line = LineOf(entry);
        auto& lines = lines_in[line.folder];
        if (lines.empty() && !line.folder.empty()) {
            folders.push_back(line.folder);
        }
        lines.push_back(std::move(line.line));
    }
    for (const std::string& line : lines_in[""]) {
        details.append("\n").append(line);
    }
    for (const std::string& folder : folders) {
        details.append("\nIn ").append(folder).append(":");
        for (const std::string& line : lines_in[folder]) {
            details.append("\n  ").append(line);
        }
    }
}

} // namespace

std::string CountLine(const RunReport& report) {
    std::string text = std::to_string(report.converted) + " converted, ";
    if (report.unchanged > 0) {
        text.append(std::to_string(report.unchanged)).append(" unchanged, ");
    }
    text.append(std::to_string(report.failures.size())).append(" failed");
    if (!report.skipped.empty()) {
        text.append(", ").append(std::to_string(report.skipped.size())).append(" skipped");
    }
    if (const std::size_t binary = report.looks_binary.size(); binary > 0) {
        text.append(", ").append(std::to_string(binary));
        text.append(binary == 1 ? " looks binary" : " look binary");
    }
    return text;
}

std::string CompletionSummary(const RunReport& report) {
    return "Done!  Duration:  " + report.start_time + " - " + report.end_time + "\n" +
           CountLine(report);
}

platform::Message CompletionMessage(const RunReport& report) {
    platform::Message message;
    message.text = CompletionSummary(report);
    message.warning = !report.failures.empty();
    if (const std::size_t failed = report.failures.size(); failed > 0) {
        AppendEntries(message.details,
                      std::to_string(failed) +
                          (failed == 1 ? " file was not converted:" : " files were not converted:"),
                      report.failures);
    }
    if (const std::size_t skipped = report.skipped.size(); skipped > 0) {
        AppendEntries(message.details,
                      std::to_string(skipped) +
                          (skipped == 1 ? " file was skipped:" : " files were skipped:"),
                      report.skipped);
    }
    if (const std::size_t binary = report.looks_binary.size(); binary > 0) {
        AppendEntries(message.details,
                      std::to_string(binary) +
                          (binary == 1
                               ? " file looks binary (contains NUL bytes); converted anyway:"
                               : " files look binary (contain NUL bytes); converted anyway:"),
                      report.looks_binary);
    }
    return message;
}

} // namespace tarvel::ui
