#pragma once
// A file's converted copy, complete and waiting to replace the file in place: the file still
// open as it was read, the copy written but not yet named, and the folder both stand in. Many
// such replacements are done as a group, so that one sync makes all their copies durable before
// any of them takes its file's name. One thrown away unreplaced leaves its file as it was and its
// copy leaves nothing behind.

#include "files/input_file.h"
#include "files/output_folder.h"
#include "files/result.h"
#include "files/whole_output.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tarvel::files {

class FileAccess;

class Replacement {
public:
    // own_folder: the folder, when the replacement holds it (folder is then own_folder.get()).
    // name: the file's name in folder; path: the file as messages name it.
    Replacement(InputFile in, OutputFolder& folder, std::unique_ptr<OutputFolder> own_folder,
                WholeOutput copy, std::string name, std::string path);
    Replacement(Replacement&&) noexcept = default;
    Replacement& operator=(Replacement&&) = delete;
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
    ~Replacement() = default;

    [[nodiscard]] InputFile& input() { return in_; }
    [[nodiscard]] OutputFolder& folder() { return *folder_; }
    [[nodiscard]] WholeOutput& copy() { return copy_; }
    [[nodiscard]] const std::string& path() const { return path_; }

    // The file, once more looked at, is replaced by its copy; it is left as it was when it
    // changed since it was read (see FileAccess::ConfirmUnchanged).
    Status Replace(FileAccess& files);

private:
    // Declared first, so destroyed last: the copy is thrown away relative to it.
    std::unique_ptr<OutputFolder> own_folder_;
    OutputFolder* folder_;
    InputFile in_;
    WholeOutput copy_;
    std::string name_;
    std::string path_;
};

// Replaces every file of group by its copy, in order. With sync the copies reach the disk first
// (one sync for the group where the system allows) and the folders after the renames, so that a
// power cut leaves each file old or new, never empty. Answers a status per replacement.
[[nodiscard]] std::vector<Status> ReplaceAll(FileAccess& files, std::span<Replacement> group,
                                             bool sync);

} // namespace tarvel::files
