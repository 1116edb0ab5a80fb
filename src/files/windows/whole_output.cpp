// Whole outputs on Windows: the temporary has a hidden name from the start and is marked to
// vanish when its handle closes, so a failure, a stop or a killed program leaves nothing behind.
// Publish takes the mark away and renames the open file over the output's name in one step.

#include "files/whole_output.h"

#include "files/output_folder.h"
#include "files/system_calls.h"
#include "files/windows/output_paths.h"

#include <cerrno>
#include <cstdint>
#include <windows.h>

namespace tarvel::files {
namespace {

// A larger file replaced in place has its data written to the disk before it takes the file's
// name, so that a power cut cannot leave the name standing for bytes that never reached the
// disk. A copy into an output folder is whole, not synced: its input is still there.
constexpr std::int64_t kWrittenBackBeforeRename = std::int64_t{1} << 20;

} // namespace

WholeOutput::~WholeOutput() {
    if (done_) {
        return;
    }
    const bool marked = MarkForRemoval(*calls_, file_.fd());
    (void)file_.Close();
    if (!marked) {
        RemoveTemporary(*calls_, *folder_, temp_name_);
    }
}

Error WholeOutput::Failure(const char* operation, int errno_value) const {
    return SystemError(operation, file_.path(), errno_value);
}

// Windows takes its room as the bytes come.
void WholeOutput::Preallocate(std::int64_t /*size*/) {}

Status WholeOutput::Publish(const LastLook& last_look) {
    assert(!done_ && "Publish of an output published or thrown away already");
    return PublishNamed(last_look);
}

Status WholeOutput::PublishNamed(const LastLook& last_look) {
    // A failure before the rename leaves the output as done_ is false: the destructor throws
    // the temporary away.
    if (Status flushed = file_.Flush(); !flushed) {
        return flushed;
    }
    // Only a replacement in place publishes with a last look at the file it replaces.
    const bool in_place = static_cast<bool>(last_look);
    if (in_place && file_.position() > kWrittenBackBeforeRename &&
        calls_->WriteBack(file_.fd()) != 0) {
        return Failure("write", errno);
    }
    std::wstring api_path;
    if (!OutputPathIn(*calls_, *folder_, name_, &api_path)) {
        return Failure(replacing_ ? "replace" : "create", errno);
    }
    // The mark goes only now: from here until the rename a killed program leaves the hidden
    // name behind, for the time of a few calls. A read-only temporary never had it. A mark that
    // may stay would take the output away when it is closed: that is a failure, whatever the
    // file system says of the mark (Wine does not report it).
    if (calls_->SetDeleteOnClose(file_.fd(), false) != 0) {
        return Failure("create", errno);
    }
    // After the mark, so that only the rename follows the last look at a file replaced in
    // place. A look that fails has the destructor mark the temporary again.
    if (last_look) {
        if (Status looked = last_look(); !looked) {
            return looked;
        }
    }
    // Replaces a file or a link at the name (never what a link leads to), in one step; a file
    // that appeared there since it was looked at is replaced too, as on POSIX.
    if (calls_->RenameTo(file_.fd(), api_path, true) != 0) {
        return Failure(replacing_ ? "replace" : "create", errno);
    }
    done_ = true;
    if (Status closed = file_.Close(); !closed) {
        (void)calls_->RemoveFile(api_path);
        return closed;
    }
    return {};
}

} // namespace tarvel::files
