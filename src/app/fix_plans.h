#pragma once
// What `tarvel fix` does to each entry of its run, settled before the run: the policies of all
// the entries asked at once, a census taken (side by side) of each entry that neither --eol nor
// its policy gives a line break, and a plan made of them (see line_break_verdict.h). Standard
// error is told of policies that cannot be followed and of files of lone CRs left as they are.
// Then each entry is converted by its plan, as a copy or in place: to LF or CR LF with the
// converters of fix, or left as it is (a copy byte for byte, or untouched in place), counted as
// unchanged.

#include "app/command_line.h"
#include "app/line_break_verdict.h"
#include "convert/mod_tarvel.h"
#include "files/result.h"

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <unordered_map>

namespace tarvel::files {
class SystemCalls;
}

namespace tarvel::app {

class PolicyLookup;

class FixPlans {
public:
    // paths: the entries' input paths; names: the entries as standard error names them.
    // jobs: how many censuses are taken at once.
    void Make(std::span<const std::string> paths, std::span<const std::string> names,
              const Command& command, files::SystemCalls& calls, PolicyLookup& policies, int jobs,
              std::ostream& err);

    // The entry's copy at output_path. Safe on several threads once Make is done.
    [[nodiscard]] files::Result<convert::Outcome> Copy(const std::string& input_path,
                                                       const std::string& output_path,
                                                       convert::ConvertServices& services) const;
    // The entry replaced by its converted copy, or left untouched.
    [[nodiscard]] files::Result<convert::Outcome> InPlace(const std::string& path,
                                                          convert::ConvertServices& services) const;

private:
    struct Entry {
        FixPlan plan;
        bool looks_binary = false;         // as its census found; false where none was taken
        std::optional<files::Error> error; // the census failed: the entry fails with it
    };
    // The entry's plan, or the error it fails with.
    [[nodiscard]] files::Result<Entry> Of(const std::string& path) const;

    std::unordered_map<std::string, Entry> entries_;
    bool force_ = false;
};

} // namespace tarvel::app
