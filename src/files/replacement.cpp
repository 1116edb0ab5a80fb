#include "files/replacement.h"

#include "files/file_access.h"

#include <utility>

namespace tarvel::files {

Replacement::Replacement(InputFile in, OutputFolder& folder,
                         std::unique_ptr<OutputFolder> own_folder, WholeOutput copy,
                         std::string name, std::string path)
    : own_folder_(std::move(own_folder)), folder_(&folder), in_(std::move(in)),
      copy_(std::move(copy)), name_(std::move(name)), path_(std::move(path)) {}

Status Replacement::Replace(FileAccess& files) {
    // The last look comes right before the rename, so that another writer's save can slip in
    // only in the time between those two calls.
    Status replaced = copy_.Publish([&] {
        Status unchanged = files.ConfirmUnchanged(in_, *folder_, name_, path_);
#ifdef _WIN32
        // Windows renames nothing over a file that is open: every byte is read.
        (void)in_.Close();
#endif
        return unchanged;
    });
    // The file stays open until its group is done: its file system may yet be synced through
    // it. A failed close of a descriptor that was only read loses nothing.
    return replaced;
}

std::vector<Status> ReplaceAll(FileAccess& files, std::span<Replacement> group, bool sync) {
    std::vector<Status> results(group.size());
    if (sync) {
        files.SyncCopies(group, results);
    }
    for (std::size_t i = 0; i < group.size(); ++i) {
        if (results[i]) {
            results[i] = group[i].Replace(files);
        }
    }
    if (sync) {
        files.SyncFolders(group, results);
    }
    return results;
}

} // namespace tarvel::files
