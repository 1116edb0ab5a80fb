#pragma once
// The two converters: each writes a copy of one file with its line breaks rewritten, reading the
// input in chunks and handing control to the message loop after every eleventh chunk. They never
// write the input, refuse an output that would replace the input file itself, and write each
// output whole or not at all: it gets its name only when complete, so a failure, a quit or a
// signal mid-file leaves no partial output and an older output as it was. Each output gets its
// input's permission bits, less the umask, as a new file would; owner and times are its own
// (the times the input's where ConvertServices::keep_date asks for them). On
// the way they note whether the input holds a NUL byte; they convert such a file all the same.
// An input that begins with the byte-order mark of UTF-16 or UTF-32 is converted in code units of
// that width and byte order by the same rules (its mark kept, a trailing part of a unit copied as
// it is), and a NUL there is a U+0000 unit; every other file is bytes, or the encoding
// ConvertServices::given_encoding gives unmarked text.

#include "convert/kernels/line_break_kernels.h"
#include "convert/text_encoding.h"
#include "files/file_identity.h"
#include "files/process_umask.h"
#include "files/result.h"

#include <optional>
#include <string>
#include <vector>

namespace tarvel::platform {
class Desktop;
}
namespace tarvel::files {
class FileAccess;
class OutputFolder;
class OutputSubfolders;
class Replacement;
} // namespace tarvel::files

namespace tarvel::convert {

struct Progress;

// Lets a caller that converts many files refuse an output that would overwrite a file it must
// keep, and learn which file each output is.
class OutputGuard {
public:
    virtual ~OutputGuard() = default;
    // Before an output is written: the file that writing it would replace (the file at the
    // output path, or the one a link there leads to; nothing when the name is free or the link
    // leads nowhere), whether a symbolic link stands at the output path, and the input. An
    // answered error refuses the output; nothing has been touched then.
    [[nodiscard]] virtual std::optional<files::Error>
    Check(const std::string& output_path, const std::optional<files::FileIdentity>& existing,
          bool through_link, const files::FileIdentity& input) = 0;
    // Whether Written needs the identity of the next output, which costs a call per file.
    [[nodiscard]] virtual bool WantsIdentity() const { return true; }
    // The output at output_path is complete; its identity, when WantsIdentity asked for it.
    virtual void Written(const std::string& output_path,
                         const std::optional<files::FileIdentity>& output) = 0;
};

struct ConvertServices {
    files::FileAccess& files;
    platform::Desktop& desktop;
    Kernels kernels = BestKernels();
    Progress* progress = nullptr; // optional
    OutputGuard* guard = nullptr; // optional
    // The folder a run writes into, held open for all its outputs (optional): an output path in
    // it is created relative to it; any other output opens its own folder.
    files::OutputFolder* output_folder = nullptr;
    // The folders below output_folder that copies of a folder tree go into, kept open from one
    // output to the next (optional: each output then opens its own).
    files::OutputSubfolders* subfolders = nullptr;
    // The output gets the input's permission bits (mode & 0777) less these, as a new file would.
    mode_t umask = files::kCommonUmask;
    // In place: a file that looks binary is converted all the same, rather than left as it was.
    bool convert_binary_in_place = false;
    // A copy: a file that looks binary is copied byte for byte rather than converted, so that a
    // mirrored folder tree stays whole and its binary files stay usable.
    bool copy_binary_unchanged = false;
    // The output (the copy, or the file converted in place) keeps the input's modification and
    // access times, as they were when it was opened; else it has the times of its writing.
    bool keep_date = false;
    // In place: a copy reaches the disk before it replaces its file, and the folder after.
    bool sync = true;
    // A text that does not end in a line break gets one, in the style the conversion writes.
    bool add_final_line_break = false;
    // A file without a byte-order mark is a text of this UTF-16 or UTF-32 encoding (nothing:
    // bytes); a file with a mark keeps the mark's encoding.
    std::optional<TextEncoding> given_encoding = std::nullopt;
    // In place (optional): a finished copy is handed over here instead of replacing its file at
    // once, so that the caller replaces many files as a group (files::ReplaceAll) with one sync.
    std::vector<files::Replacement>* replacements = nullptr;
};

enum class Completion {
    kConverted, // the whole input is converted and both files are closed
    kStopped,   // the user asked to quit (or a signal came); the incomplete output is thrown away
};

// What a conversion that did not fail came to.
struct Outcome {
    Completion completion = Completion::kConverted;
    // A NUL byte (a U+0000 unit in UTF-16 or UTF-32 text) was among the input converted: the
    // file looks binary, so its copy may be damaged where CR and LF bytes were data.
    bool looks_binary = false;
    // In place: the file had nothing to change and was left untouched, its times too.
    bool unchanged = false;
    // In place: the file looks binary and was left as it was (see convert_binary_in_place).
    bool left_as_binary = false;
    // A copy: the file looks binary and was copied byte for byte (see copy_binary_unchanged).
    bool copied_unchanged = false;
    // In place: the copy is complete and waits in ConvertServices::replacements.
    bool pending = false;
};

enum class Destination {
    kCopy,    // the output path gets a copy; the input is never written
    kInPlace, // the input is replaced by its converted copy
};

// LF to CR LF: every LF not preceded by CR, and every CR not followed by LF, becomes CR LF.
// Chunks of 16000 bytes; a CR LF pair split between two chunks is copied unchanged.
files::Result<Outcome> ConvertLfToCrLf(const std::string& input_path,
                                       const std::string& output_path, ConvertServices& services);

// CR LF to LF: every CR LF pair becomes LF; every other byte is copied, lone CRs too.
// Chunks of 22 bytes; a pair split between two chunks is mended by stepping back one byte.
files::Result<Outcome> ConvertCrLfToLf(const std::string& input_path,
                                       const std::string& output_path, ConvertServices& services);

// The same conversions in place: path is replaced by its converted copy, written whole as a
// temporary in the file's own folder and renamed over it only when complete, so a failure, a
// quit or a signal leaves the file as it was, and so does another program's write to it
// meanwhile. The copy keeps the file's mode, owner and group (refused where they cannot be kept
// and the group or others may get at it), its access control list and extended attributes, and
// reaches the disk before it takes the file's name (ConvertServices::sync). A symbolic link is
// followed and the file it leads to replaced (the link stays); a file with more than one hard
// link is refused, since replacing it would split its names. A file with nothing to change is
// left untouched (Outcome::unchanged), and so is one that looks binary, unless
// ConvertServices::convert_binary_in_place.
files::Result<Outcome> ConvertLfToCrLfInPlace(const std::string& path, ConvertServices& services);
files::Result<Outcome> ConvertCrLfToLfInPlace(const std::string& path, ConvertServices& services);

} // namespace tarvel::convert
