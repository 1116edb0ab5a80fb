#pragma once
// What a run refuses to overwrite: a file that an earlier entry of the run has written (so two
// entries of the same name from two folders never replace each other's copy), and the input of
// another entry. Files are told apart by identity, so links and other spellings count too.

#include "convert/mod_tarvel.h"
#include "files/file_identity.h"

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tarvel::files {
class FileAccess;
}

namespace tarvel::ui {

class ListBox;

class RunOutputGuard final : public convert::OutputGuard {
public:
    // folder: where the outputs go, with its trailing separator; an entry's output is the
    // folder followed by the entry's name.
    RunOutputGuard(const ListBox& list, files::FileAccess& files, std::string folder)
        : list_(list), files_(files), folder_(std::move(folder)) {}

    std::optional<files::Error> Check(const std::string& output_path,
                                      const std::optional<files::FileIdentity>& existing,
                                      bool through_link, const files::FileIdentity& input) override;
    // Into a fresh folder no output meets a file, and the outputs' identities are never asked
    // for: they are looked up from the first output that finds a file at its name on, and the
    // ones written before then by their names.
    [[nodiscard]] bool WantsIdentity() const override { return !written_entries_; }
    // The output of the entry named by Start.
    void Written(const std::string& output_path,
                 const std::optional<files::FileIdentity>& output) override {
        WrittenFor(entry_, output_path, output);
    }
    // The output of entry `entry` (at output_path) is complete.
    void WrittenFor(std::size_t entry, const std::string& output_path,
                    const std::optional<files::FileIdentity>& output);

    // The entry whose output the next Written is of, in a run one after the other.
    void Start(std::size_t entry) { entry_ = entry; }

    // Whether Check would look up the inputs of every entry first: a run that converts entries
    // side by side does that only once the entries before are done, as a run one after the
    // other would.
    [[nodiscard]] bool LooksUpInputs(const std::optional<files::FileIdentity>& existing) const {
        return existing.has_value() && !inputs_;
    }

private:
    // Looks up the outputs of the flagged entries, and from then on each output as it comes.
    void LookUpWritten();
    void LookUpOutput(const std::string& output_path);

    const ListBox& list_;
    files::FileAccess& files_;
    std::optional<std::set<files::FileIdentity>> inputs_;
    const std::string folder_;
    std::size_t entry_ = 0;
    std::set<files::FileIdentity> written_;
    // The entries whose outputs were written without their identity, one flag an entry, until
    // one is needed; then nothing. Their paths are the list's names under folder_: a copy of
    // every path would weigh as much again as the list.
    std::optional<std::vector<bool>> written_entries_ = std::vector<bool>{};
};

} // namespace tarvel::ui
