#include "app/in_place_run.h"

#include "convert/progress.h"
#include "platform/desktop.h"
#include "ui/input_entry.h"

#include <optional>
#include <string>

namespace tarvel::app {
namespace {

files::Result<convert::Outcome> ConvertInPlace(InPlaceDirection direction, const std::string& path,
                                               convert::ConvertServices& services) {
    switch (direction) {
    case InPlaceDirection::kUnix2Dos:
        return convert::ConvertLfToCrLfInPlace(path, services);
    case InPlaceDirection::kDos2Unix:
        return convert::ConvertCrLfToLfInPlace(path, services);
    }
    return files::Error{"convert", path, "no direction"};
}

} // namespace

ui::RunReport RunInPlace(const ui::ListBox& list, InPlaceDirection direction,
                         convert::ConvertServices& services) {
    platform::Desktop& desktop = services.desktop;
    ui::RunReport report;
    report.start_time = desktop.TimeOfDay();
    const std::int64_t count = list.count();
    if (services.progress != nullptr) {
        services.progress->entry_count = count;
    }
    for (std::int64_t i = 0; i < count; ++i) {
        if (services.progress != nullptr) {
            services.progress->entry_number = i + 1;
        }
        desktop.ProcessPendingEvents();
        if (desktop.QuitRequested()) {
            report.stopped = true;
            break;
        }
        const std::string entry = list.item(i);
        const std::optional<ui::InputEntryParts> parts = ui::SplitInputEntry(entry);
        if (!parts) {
            report.failures.push_back(
                {entry, entry, files::Error{"convert", entry, "not an input entry"}});
            continue;
        }
        const auto result = ConvertInPlace(direction, parts->path, services);
        if (!result) {
            report.failures.push_back({parts->name, parts->path, result.error()});
            continue;
        }
        const convert::Outcome& outcome = result.value();
        if (outcome.completion == convert::Completion::kStopped) {
            report.stopped = true;
            report.stopped_name = parts->name;
            break;
        }
        ++(outcome.unchanged ? report.unchanged : report.converted);
        // A file left untouched cannot have been damaged.
        if (outcome.looks_binary && !outcome.unchanged) {
            report.looks_binary.push_back({parts->name, parts->path});
        }
    }
    if (!report.stopped) {
        desktop.ProcessPendingEvents();
        report.stopped = desktop.QuitRequested();
    }
    report.end_time = desktop.TimeOfDay();
    if (!report.stopped) {
        desktop.MessageBox(ui::CompletionMessage(report));
    }
    return report;
}

} // namespace tarvel::app
