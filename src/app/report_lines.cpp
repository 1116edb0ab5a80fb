#include "app/report_lines.h"

#include "app/quoted_name.h"
#include "ui/run_report.h"

namespace tarvel::app {

// Error::Message's words, with the path quoted for a terminal.
std::string FailureLine(const std::string& name, const files::Error& error) {
    std::string line =
        "tarvel: " + QuotedName(name, NameQuoting::kLeadingName) + ": cannot " + error.operation;
    if (!error.path.empty()) {
        line += " " + QuotedName(error.path, NameQuoting::kAlways);
    }
    return line + ": " + error.reason;
}

std::string BinaryLine(const std::string& name) {
    return "tarvel: " + QuotedName(name, NameQuoting::kLeadingName) + ": " + ui::kLooksBinary;
}

} // namespace tarvel::app
