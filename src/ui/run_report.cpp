#include "ui/run_report.h"

#include <algorithm>

namespace tarvel::ui {
namespace {

// A box must fit on the screen: past a few dozen lines it says how many more there are.
template <typename Entry, typename LineOf>
void AppendEntries(std::string& text, const std::string& heading, const std::vector<Entry>& entries,
                   LineOf line_of) {
    text.append("\n\n").append(heading);
    const std::size_t shown = std::min(entries.size(), kMessageFailureLines);
    for (std::size_t i = 0; i < shown; ++i) {
        text.append("\n").append(line_of(entries[i]));
    }
    if (shown < entries.size()) {
        text.append("\n... and ").append(std::to_string(entries.size() - shown)).append(" more");
    }
}

} // namespace

std::string CountLine(const RunReport& report) {
    std::string text = std::to_string(report.converted) + " converted, ";
    if (report.unchanged > 0) {
        text.append(std::to_string(report.unchanged)).append(" unchanged, ");
    }
    text.append(std::to_string(report.failures.size())).append(" failed");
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

std::string CompletionMessage(const RunReport& report) {
    std::string text = CompletionSummary(report);
    if (const std::size_t failed = report.failures.size(); failed > 0) {
        AppendEntries(text,
                      std::to_string(failed) +
                          (failed == 1 ? " file was not converted:" : " files were not converted:"),
                      report.failures, [](const EntryFailure& entry) { return entry.Line(); });
    }
    if (const std::size_t binary = report.looks_binary.size(); binary > 0) {
        AppendEntries(text,
                      std::to_string(binary) +
                          (binary == 1
                               ? " file looks binary (contains NUL bytes); converted anyway:"
                               : " files look binary (contain NUL bytes); converted anyway:"),
                      report.looks_binary, [](const BinaryEntry& entry) { return entry.name; });
    }
    return text;
}

} // namespace tarvel::ui
