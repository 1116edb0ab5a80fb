#pragma once
// The run of batch mode's in-place form: every input entry of the list is replaced by its
// converted copy, one after the other, with the hand-overs, progress and stop of the window's run
// (a quit asked for at a hand-over stops it, and the file being converted is left as it was),
// and the same closing message on the desktop when it was not stopped.
// The window has no such mode; this is its run's loop with the in-place converters.

#include "convert/mod_tarvel.h"
#include "ui/list_box.h"
#include "ui/run_report.h"

#include <functional>
#include <string>

namespace tarvel::convert {
struct Progress;
}

namespace tarvel::app {

enum class InPlaceDirection { kUnix2Dos, kDos2Unix };

// services.progress, when set, is kept up to date, the entry numbers included.
// seed: what the report starts with (entries passed over while a folder tree was walked).
[[nodiscard]] ui::RunReport RunInPlace(const ui::ListBox& list, InPlaceDirection direction,
                                       convert::ConvertServices& services, ui::RunReport seed = {});

// The same with each file's own conversion (fix): conversion replaces path as the in-place
// converters do, or answers Outcome::unchanged without touching it.
using InPlaceConversion = std::function<files::Result<convert::Outcome>(
    const std::string& path, convert::ConvertServices& services)>;
[[nodiscard]] ui::RunReport RunInPlace(const ui::ListBox& list, const InPlaceConversion& conversion,
                                       convert::ConvertServices& services, ui::RunReport seed = {});

} // namespace tarvel::app
