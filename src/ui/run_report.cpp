#include "ui/run_report.h"

namespace tarvel::ui {

std::string CompletionMessage(const RunReport& report) {
    std::string text = "Done!  Duration:  " + report.start_time + " - " + report.end_time;
    if (report.failures.empty()) {
        return text;
    }
    const std::size_t failed = report.failures.size();
    text.append("\n\n").append(std::to_string(failed));
    text.append(failed == 1 ? " file was not converted:" : " files were not converted:");
    for (const EntryFailure& failure : report.failures) {
        text.append("\n").append(failure.Line());
    }
    return text;
}

} // namespace tarvel::ui
