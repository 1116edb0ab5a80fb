#include "ui/run_output_guard.h"

#include "files/file_access.h"
#include "ui/input_entry.h"
#include "ui/list_box.h"

#include <algorithm>
#include <cstdint>

namespace tarvel::ui {
namespace {

using files::FileIdentity;

// The files the entries read, as far as they exist now.
std::set<FileIdentity> InputIdentities(const ListBox& list, files::FileAccess& files) {
    std::set<FileIdentity> identities;
    // By index: a copy of every entry's text would cost as much again as the list.
    for (std::int64_t i = 0; i < list.count(); ++i) {
        if (const auto parts = SplitInputEntry(list.item(i))) {
            if (auto identity = files.Identity(parts->path); identity && identity.value()) {
                identities.insert(*identity.value());
            }
        }
    }
    return identities;
}

} // namespace

std::optional<files::Error> RunOutputGuard::Check(const std::string& output_path,
                                                  const std::optional<FileIdentity>& existing,
                                                  bool /*through_link*/,
                                                  const FileIdentity& input) {
    if (!existing) {
        return std::nullopt;
    }
    if (written_entries_) {
        LookUpWritten();
    }
    if (written_.contains(*existing)) {
        return files::Error{"write", output_path,
                            "another entry of this run has been written there"};
    }
    // The inputs are looked up once, when an output exists already: into a fresh folder nothing
    // can be overwritten.
    if (!inputs_) {
        inputs_ = InputIdentities(list_, files_);
    }
    if (*existing != input && inputs_->contains(*existing)) {
        return files::Error{"write", output_path, "it is the input file of another entry"};
    }
    return std::nullopt;
}

void RunOutputGuard::WrittenFor(std::size_t entry, const std::string& output_path,
                                const std::optional<FileIdentity>& output) {
    if (output) {
        written_.insert(*output);
        return;
    }
    if (written_entries_) {
        std::vector<bool>& written = *written_entries_;
        if (entry >= written.size()) {
            written.resize(entry + 1);
        }
        written[entry] = true;
        return;
    }
    LookUpOutput(output_path);
}

void RunOutputGuard::LookUpWritten() {
    const std::vector<bool> written = std::move(*written_entries_);
    written_entries_.reset();
    // The list stays as it is during a run, so each flagged entry names the output it wrote.
    const auto count = std::min(written.size(), static_cast<std::size_t>(list_.count()));
    for (std::size_t i = 0; i < count; ++i) {
        if (!written[i]) {
            continue;
        }
        if (const auto parts = SplitInputEntry(list_.item(static_cast<std::int64_t>(i)))) {
            LookUpOutput(folder_ + parts->name);
        }
    }
}

void RunOutputGuard::LookUpOutput(const std::string& output_path) {
    // Written while the identities came to be needed, or written before: the file at its name
    // is the output, as nothing else writes there during the run.
    if (auto identity = files_.Identity(output_path); identity && identity.value()) {
        written_.insert(*identity.value());
    }
}

} // namespace tarvel::ui
