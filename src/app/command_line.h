#pragma once
// The command line: no arguments, or a first word that is one of the toolkit's options, opens
// the window; a first word names a command; short options bundle ("-qo DIR", "-oDIR"). Parsing
// only: nothing here opens a file or a window.

#include "convert/text_encoding.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::app {

enum class CommandKind {
    kWindow,
    kHelp,
    kVersion,
    kUnix2Dos,
    kDos2Unix,
    kFix,
    kCheck,
    kInfo,
    kUsageError
};

// The line break fix and check want of every file (--eol), or each file's policy.
enum class WantedEol { kPolicy, kLf, kCrLf };

struct Command {
    CommandKind kind = CommandKind::kWindow;
    std::string output_folder;
    std::vector<std::string> files;
    bool in_place = false; // each file is replaced by its converted copy; no output folder
    bool quiet = false;    // no progress line and no completion message
    // How many files are converted side by side (-j N); 0: one per processor, at most
    // kDefaultJobsAtMost. In place, one after the other whatever it says.
    int jobs = 0;
    // The processors the run counts its jobs by; 0: those this process may run on (see
    // UsableProcessors). Never set from the command line: a caller that knows better sets it,
    // as a test of the jobs side by side does on a machine of one processor.
    int processors = 0;
    // Neither an output folder nor -i, and no files but perhaps "-": standard input is
    // converted to standard output.
    bool filter = false;
    // In place: a file that looks binary is converted rather than left as it was.
    bool force = false;
    // In place: each copy reaches the disk before it replaces its file (--no-sync: not).
    bool sync = true;
    // Each copy (or file converted in place) keeps its input's modification and access times.
    bool keep_date = false;
    // A text that does not end in a line break gets one, in the style the conversion writes
    // (--add-eol).
    bool add_eol = false;
    // Lists of further files (--files-from), read when the run starts: a path, or "-" for
    // standard input. Their names become entries as the files above do.
    std::vector<std::string> files_from;
    // The lists' names end in NUL bytes (-0), as find -print0 writes them, rather than in line
    // breaks.
    bool null_separated = false;
    // A folder among the files stands for the regular files under it (-r); walking, what is
    // passed over is counted, and named on standard error only with -v.
    bool recursive = false;
    bool verbose = false;
    // With -r: what git ignores is walked too (--no-ignore).
    bool no_ignore = false;
    // With -r: --include GLOB and --exclude GLOB, as given.
    std::vector<std::string> include;
    std::vector<std::string> exclude;
    // --encoding NAME: a file without a byte-order mark is a text of this UTF-16 or UTF-32
    // encoding rather than bytes; a file with a mark keeps the mark's.
    std::optional<convert::TextEncoding> given_encoding = std::nullopt;
    // fix and check: --eol lf|crlf.
    WantedEol eol = WantedEol::kPolicy;
    // info: a form for scripts, one file a line of tab-separated fields (--porcelain).
    bool porcelain = false;
    std::string error; // for kUsageError
};

// Past four, more jobs into one output folder mostly wait on its lock in the kernel (linkat):
// on 15 processors -j 4 beat -j 8 on trees and on many small files alike.
inline constexpr int kDefaultJobsAtMost = 4;

[[nodiscard]] Command ParseCommandLine(const std::vector<std::string>& args);

[[nodiscard]] std::string UsageText();

// What --version prints, as GNU tools print it: the name and version, the copyright, the
// licence.
[[nodiscard]] std::string VersionText();

// What a usage error prints on standard error: "tarvel: MESSAGE" and a line that points to
// --help.
[[nodiscard]] std::string UsageErrorText(const std::string& message);

// One of the toolkit's own options ("-style", "--platform", "-style=fusion"): as a first word
// it opens the window, which gets every argument.
[[nodiscard]] bool IsWindowOption(std::string_view arg);

} // namespace tarvel::app
