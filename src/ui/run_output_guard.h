#pragma once
// What a run refuses to overwrite: a file that an earlier entry of the run has written (so two
// entries of the same name from two folders never replace each other's copy), and the input of
// another entry. Files are told apart by identity, so links and other spellings count too.

#include "convert/mod_tarvel.h"
#include "files/file_identity.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarvel::files {
class FileAccess;
}

namespace tarvel::ui {

class ListBox;

class RunOutputGuard final : public convert::OutputGuard {
public:
    RunOutputGuard(const ListBox& list, files::FileAccess& files) : list_(list), files_(files) {}

    std::optional<files::Error> Check(const std::string& output_path,
                                      const std::optional<files::FileIdentity>& existing,
                                      bool through_link, const files::FileIdentity& input) override;
    // Into a fresh folder no output meets a file, and the outputs' identities are never asked
    // for: they are looked up from the first output that finds a file at its name on, and the
    // ones written before then by their names.
    [[nodiscard]] bool WantsIdentity() const override { return !written_paths_; }
    void Written(const std::string& output_path,
                 const std::optional<files::FileIdentity>& output) override;

    // Whether Check would look up the inputs of every entry first: a run that converts entries
    // side by side does that only once the entries before are done, as a run one after the
    // other would.
    [[nodiscard]] bool LooksUpInputs(const std::optional<files::FileIdentity>& existing) const {
        return existing.has_value() && !inputs_;
    }

private:
    const ListBox& list_;
    files::FileAccess& files_;
    std::optional<std::set<files::FileIdentity>> inputs_;
    std::set<files::FileIdentity> written_;
    // The outputs written without their identity, until one is needed; then nothing.
    std::optional<std::vector<std::string>> written_paths_ = std::vector<std::string>{};
};

} // namespace tarvel::ui
