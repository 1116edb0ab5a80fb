#include "ui/run_report.h"

#include <algorithm>

namespace tarvel::ui {

std::string CompletionMessage(const RunReport& report) {
    std::string text = "Done!  Duration:  " + report.start_time + " - " + report.end_time;
    if (report.failures.empty()) {
        return text;
    }
    const std::size_t failed = report.failures.size();
    text.append("\n\n").append(std::to_string(failed));
    text.append(failed == 1 ? " file was not converted:" : " files were not converted:");
    // A box must fit on the screen: past a few dozen lines it says how many more there are.
    const std::size_t shown = std::min(failed, kMessageFailureLines);
    for (std::size_t i = 0; i < shown; ++i) {
        text.append("\n").append(report.failures[i].Line());
    }
    if (shown < failed) {
        text.append("\n... and ").append(std::to_string(failed - shown)).append(" more");
    }
    return text;
}

} // namespace tarvel::ui
