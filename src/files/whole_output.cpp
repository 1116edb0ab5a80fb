#include "files/whole_output.h"

#include "files/output_folder.h"
#include "files/retry.h"
#include "files/system_calls.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <utility>

namespace tarvel::files {
namespace {

// Smaller files are written out by the rename itself in well under a millisecond.
constexpr std::int64_t kWrittenBackBeforeRename = std::int64_t{1} << 20;

} // namespace

WholeOutput::~WholeOutput() {
    if (done_) {
        return;
    }
    // An unnamed file goes with its descriptor; a hidden name is removed.
    (void)file_.Close();
    if (!temp_name_.empty()) {
        calls_->Unlinkat(folder_->fd(), temp_name_.c_str(), 0);
    }
}

Error WholeOutput::Failure(const char* operation, int errno_value) const {
    return SystemError(operation, file_.path(), errno_value);
}

void WholeOutput::Preallocate(std::int64_t size) {
    if (size <= static_cast<std::int64_t>(file_.buffer_size()) || preallocated_ != 0) {
        return;
    }
    // Room not had (a full disk, a file system without it) is taken as the bytes come instead.
    if (calls_->Preallocate(file_.fd(), static_cast<off_t>(size)) == 0) {
        preallocated_ = size;
    }
}

void WholeOutput::GiveBackUnusedRoom() {
    const std::int64_t room = std::exchange(preallocated_, 0);
    // The file ends at its last write or further: one that reached the room's end filled it.
    if (room == 0 || file_.position() >= room) {
        return;
    }
    // The bytes are whole either way: a failure here costs the room past the end, nothing else.
    struct stat status {};
    if (calls_->Fstat(file_.fd(), &status) == 0 && status.st_size < room) {
        (void)calls_->Truncate(file_.fd(), status.st_size);
    }
}

Status WholeOutput::Publish(const LastLook& last_look) {
    assert(!done_ && "Publish of an output published or thrown away already");
    return temp_name_.empty() ? PublishUnnamed(last_look) : PublishNamed(last_look);
}

Error WholeOutput::DropHiddenTemporary(Error error) {
    if (calls_->Unlinkat(folder_->fd(), temp_name_.c_str(), 0) != 0 && errno != ENOENT) {
        error.reason += "; its unfinished copy stays behind as '" + temp_name_ +
                        "', which cannot be removed: " + SystemError("", "", errno).reason;
    }
    return error;
}

bool WholeOutput::LinkUnnamed(const std::string& new_name) {
    // A process allowed to link any open file (CAP_DAC_READ_SEARCH) links it by its descriptor,
    // the cheapest way; any other links it through its /proc name. Which way works is learnt
    // once per folder.
    if (folder_->link_way() != OutputFolder::LinkWay::kProc) {
        if (RetryInterrupted([&] {
                return calls_->Linkat(file_.fd(), "", folder_->fd(), new_name.c_str(),
                                      AT_EMPTY_PATH);
            }) == 0) {
            folder_->set_link_way(OutputFolder::LinkWay::kDescriptor);
            return true;
        }
        if (errno != ENOENT) {
            return false;
        }
        folder_->set_link_way(OutputFolder::LinkWay::kProc);
    }
    const std::string proc_name = "/proc/self/fd/" + std::to_string(file_.fd());
    return RetryInterrupted([&] {
               return calls_->Linkat(AT_FDCWD, proc_name.c_str(), folder_->fd(), new_name.c_str(),
                                     AT_SYMLINK_FOLLOW);
           }) == 0;
}

std::string WholeOutput::LinkUnderHiddenName() {
    for (int attempt = 0; attempt < kHiddenNameTries; ++attempt) {
        std::string hidden = HiddenTemporaryName(name_);
        if (LinkUnnamed(hidden)) {
            return hidden;
        }
        if (errno != EEXIST) {
            return {};
        }
    }
    return {};
}

Status WholeOutput::PublishUnnamed(const LastLook& last_look) {
    if (Status flushed = file_.Flush(); !flushed) {
        return flushed;
    }
    GiveBackUnusedRoom();
    if (!replacing_) {
        if (LinkUnnamed(name_)) {
            return CloseLinked();
        }
        if (errno != EEXIST) {
            return LinkFailure(errno);
        }
        if (fail_if_taken_) {
            name_taken_ = true;
            return Failure("create", EEXIST);
        }
        // Something came to stand at the name since it was looked at: it is replaced, as a
        // rename over it would.
    }
    // Linked in beside what stands at the name and renamed over it once closed: one step
    // replaces it, and a failure before that step leaves it as it was. Until the rename the file
    // has a hidden name, which a SIGKILL would leave behind, so that moment is kept short: a
    // rename over a file makes ext4 write the new file's data first, a tenth of a second for a
    // few hundred megabytes; a large file's data is written here, while it has no name yet.
    if (file_.position() > kWrittenBackBeforeRename) {
        (void)calls_->WriteBack(file_.fd());
    }
    temp_name_ = LinkUnderHiddenName();
    if (temp_name_.empty()) {
        return LinkFailure(errno);
    }
    return PublishNamed(last_look);
}

Status WholeOutput::CloseLinked() {
    done_ = true;
    if (Status closed = file_.Close(); !closed) {
        // The kernel may not have all the bytes: the name must not stand for them.
        calls_->Unlinkat(folder_->fd(), name_.c_str(), 0);
        return closed;
    }
    return {};
}

// No /proc to link through, and no right to link without it (or no links on this file system):
// the folder's next outputs use hidden names instead.
Error WholeOutput::LinkFailure(int errno_value) {
    if (errno_value == ENOENT || errno_value == EPERM) {
        folder_->set_unnamed(OutputFolder::Unnamed::kUnavailable);
    }
    return Failure("create", errno_value);
}

Status WholeOutput::PublishNamed(const LastLook& last_look) {
    done_ = true;
    if (preallocated_ != 0) {
        if (Status flushed = file_.Flush(); !flushed) {
            return DropHiddenTemporary(flushed.error());
        }
        GiveBackUnusedRoom();
    }
    if (Status closed = file_.Close(); !closed) {
        return DropHiddenTemporary(closed.error());
    }
    if (last_look) {
        if (Status looked = last_look(); !looked) {
            return DropHiddenTemporary(looked.error());
        }
    }
    if (RetryInterrupted([&] {
            return calls_->Renameat(folder_->fd(), temp_name_.c_str(), folder_->fd(),
                                    name_.c_str());
        }) != 0) {
        return DropHiddenTemporary(Failure(replacing_ ? "replace" : "create", errno));
    }
    return {};
}

} // namespace tarvel::files
