#pragma once
// The run over the entries on a few worker threads side by side, for batch mode, where many
// small files would otherwise wait on the file system one after the other. Its outcome is that
// of the run one after the other, in list order: the same files converted, the same refusals and
// failures, reported in list order. An entry whose output or input the outputs of entries still
// in progress before it could touch waits for them, and then looks at its files again. Workers
// share a budget of large buffers; a worker without one converts with small buffers. A quit stops
// every worker at its next block, and each unfinished output is thrown away. No more workers run
// than the limit of open descriptors holds, and a file that meets that limit waits for another
// to close its files: the limit changes the time, never the outcome. The window does not use
// this: it converts one entry after the other with its status line per entry.

#include "convert/kernels/line_break_kernels.h"
#include "convert/text_encoding.h"
#include "ui/entry_conversion.h"
#include "ui/run_report.h"

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

namespace tarvel::platform {
class Desktop;
}
namespace tarvel::files {
class FileAccess;
class OutputFolder;
} // namespace tarvel::files
namespace tarvel::convert {
struct Progress;
}

namespace tarvel::ui {

class ListBox;

// The most workers a run starts, whatever it is asked for: more gain nothing on one folder.
inline constexpr int kMostJobs = 32;

struct SideBySideRun {
    const ListBox& list;
    std::string folder; // the output folder, with its trailing separator
    bool lf_to_crlf = true;
    int jobs = 2;
    // Used on the calling thread only: hand-overs (every few milliseconds while the workers run)
    // and quits.
    platform::Desktop& desktop;
    // The calling thread's; the workers make their own over the same system calls.
    files::FileAccess& files;
    convert::Kernels kernels;
    // Kept up to date at each hand-over: entry_number is the last entry started.
    convert::Progress& progress;
    mode_t umask;
    // Each copy keeps its input's times (see ConvertServices::keep_date).
    bool keep_date = false;
    // Unmarked inputs are texts of this encoding (see ConvertServices::given_encoding).
    std::optional<convert::TextEncoding> given_encoding = std::nullopt;
    // A text without a last line break gets one (see ConvertServices::add_final_line_break).
    bool add_final_line_break = false;
    // The output folder was empty when the run began (see OutputFolder::fresh).
    bool fresh_folder = false;
    // The output folder, held open by the caller for the run (nothing: it would not open, and
    // each entry says why). The first worker writes through it; any other opens its own.
    files::OutputFolder* output_folder = nullptr;
    // A quit asked for, answered on any thread (optional): the workers look at it after every
    // block, so that they stop at once rather than at the next hand-over.
    std::function<bool()> quit_requested_anywhere = {};
    // Each entry's own conversion, in place of lf_to_crlf (optional; see FormServices).
    const EntryConversion* convert_entry = nullptr;
};

// Converts every entry of run.list (an entry whose item data has kCopyBinaryUnchanged is copied
// byte for byte when it looks binary); fills report's counts, failures, binary-looking entries, and
// stopped and stopped_name when a quit stopped the run (stopped_name: the first entry in list
// order that was stopped midway).
void RunSideBySide(const SideBySideRun& run, RunReport& report);

} // namespace tarvel::ui
