#include "ui/run_report.h"

namespace tarvel::ui {

std::string CompletionMessage(const RunReport& report) {
    std::string text = "Done!  Duration:  " + report.start_time + " - " + report.end_time;
    if (report.failures.empty()) {
        return text;
    }
    const std::size_t failed = report.failures.size();
    text += "\n\n" + std::to_string(failed) + (failed == 1 ? " file was" : " files were") +
            " not converted:";
    for (const EntryFailure& failure : report.failures) {
        text += "\n" + failure.Line();
    }
    return text;
}

} // namespace tarvel::ui
