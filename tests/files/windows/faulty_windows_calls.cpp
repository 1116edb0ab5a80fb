/*
 * Stands in front of the real Windows calls and lets a test make chosen ones fail, run code just
 * before one, or alter what comes back. Nearly every override first passes through Strikes, which
 * runs a waiting action, counts the call and looks for a fault; on a strike the override returns
 * -1 with errno set, otherwise it forwards to real_. One mutex guards the faults, the counts and
 * the waiting action, and it is released before the real call is made.
 */
#include "faulty_windows_calls.h"

#include <algorithm>
#include <cerrno>

namespace tarvel::testing {

// A fault counts matching calls from the moment it is added, so calls made earlier do not bring it
// closer to striking.
void FaultyWindowsCalls::AddFault(WinFault fault) {
    const std::lock_guard lock(mutex_);
    faults_.push_back({std::move(fault)});
}

// Struck calls are included, since Strikes counts before it looks at the faults.
int FaultyWindowsCalls::Count(WinCall call) {
    const std::lock_guard lock(mutex_);
    return counts_[static_cast<std::size_t>(call)];
}

// Only one action waits at a time: a second call here replaces one that has not run yet.
void FaultyWindowsCalls::BeforeCall(WinCall call, int nth, std::function<void()> action) {
    const std::lock_guard lock(mutex_);
    action_ = Action{call, nth, std::move(action)};
}

void FaultyWindowsCalls::RunActionBefore(WinCall call) {
    std::function<void()> run;
    {
        const std::lock_guard lock(mutex_);
        // The kind is tested before seen is raised, so other kinds do not advance it. With nth 2,
        // the first matching call makes seen 1 and returns; the second makes it 2 and goes on.
        if (!action_ || action_->call != call || ++action_->seen < action_->nth) {
            return;
        }
        // Taken out and cleared before it runs, so a call of the same kind made by the action does
        // not start it again.
        run = std::move(action_->run);
        action_.reset();
    }
    // Without the lock: the action may call the file layer, and so this seam, itself.
    run();
}

// The action comes first, so calls it makes through this object are counted, and may use up a
// fault, before the call that set it off.
bool FaultyWindowsCalls::Strikes(WinCall call, const std::wstring& path) {
    RunActionBefore(call);
    const std::lock_guard lock(mutex_);
    ++counts_[static_cast<std::size_t>(call)];
    // The first fault to strike ends the search, and faults added after it do not see that call.
    // With two faults on one kind, nth 1 then nth 2, the first call strikes the first fault, the
    // second call brings the other to 1, and the third strikes it.
    for (Armed& armed : faults_) {
        // Calls that know only a descriptor pass an empty path, so a fault with a path_part never
        // matches them.
        if (armed.struck || armed.fault.call != call ||
            (!armed.fault.path_part.empty() &&
             path.find(armed.fault.path_part) == std::wstring::npos)) {
            continue;
        }
        // Each fault strikes once at most; an nth below 1 never strikes, because seen is already 1
        // at the first comparison.
        if (++armed.seen == armed.fault.nth) {
            armed.struck = true;
            errno = armed.fault.errno_value;
            return true;
        }
    }
    return false;
}

int FaultyWindowsCalls::OpenHandle(const std::wstring& path, std::uint32_t access,
                                   std::uint32_t share, std::uint32_t disposition,
                                   std::uint32_t flags) {
    if (Strikes(WinCall::kOpenHandle, path)) {
        return -1;
    }
    return real_.OpenHandle(path, access, share, disposition, flags);
}

int FaultyWindowsCalls::Close(int fd) {
    if (Strikes(WinCall::kClose)) {
        (void)real_.Close(fd); // the handle is gone even when the close reports a failure
        return -1;
    }
    return real_.Close(fd);
}

ssize_t FaultyWindowsCalls::Pread(int fd, void* buffer, std::size_t count, off_t offset) {
    if (Strikes(WinCall::kPread)) {
        return -1;
    }
    return real_.Pread(fd, buffer, count, offset);
}

ssize_t FaultyWindowsCalls::Pwrite(int fd, const void* buffer, std::size_t count, off_t offset) {
    if (Strikes(WinCall::kPwrite)) {
        return -1;
    }
    // A short write still succeeds and returns the smaller count, so the caller has to loop: with
    // a limit of 4, ten bytes go out as 4, 4 and 2.
    if (short_writes_ != 0) {
        count = std::min(count, short_writes_);
    }
    return real_.Pwrite(fd, buffer, count, offset);
}

// Read, Write, SetPipeSize and Kind have no WinCall, so they are neither counted nor struck, and
// the short write limit does not touch Write.
ssize_t FaultyWindowsCalls::Read(int fd, void* buffer, std::size_t count) {
    return real_.Read(fd, buffer, count);
}

ssize_t FaultyWindowsCalls::Write(int fd, const void* buffer, std::size_t count) {
    return real_.Write(fd, buffer, count);
}

int FaultyWindowsCalls::SetPipeSize(int fd, int bytes) {
    return real_.SetPipeSize(fd, bytes);
}

int FaultyWindowsCalls::GetInformation(int fd, files::FileInformation* information) {
    if (Strikes(WinCall::kGetInformation)) {
        return -1;
    }
    return real_.GetInformation(fd, information);
}

files::HandleKind FaultyWindowsCalls::Kind(int fd) {
    return real_.Kind(fd);
}

int FaultyWindowsCalls::SetDeleteOnClose(int fd, bool remove) {
    if (Strikes(WinCall::kSetDeleteOnClose)) {
        return -1;
    }
    return real_.SetDeleteOnClose(fd, remove);
}

int FaultyWindowsCalls::RenameTo(int fd, const std::wstring& new_path, bool replace) {
    // A path_part is matched against the new path, not the one the file has now.
    if (Strikes(WinCall::kRenameTo, new_path)) {
        return -1;
    }
    return real_.RenameTo(fd, new_path, replace);
}

int FaultyWindowsCalls::SetAttributes(int fd, std::uint32_t attributes) {
    if (Strikes(WinCall::kSetAttributes)) {
        return -1;
    }
    return real_.SetAttributes(fd, attributes);
}

int FaultyWindowsCalls::SetTimes(int fd, std::int64_t accessed, std::int64_t modified) {
    if (Strikes(WinCall::kSetTimes)) {
        return -1;
    }
    return real_.SetTimes(fd, accessed, modified);
}

int FaultyWindowsCalls::WriteBack(int fd) {
    if (Strikes(WinCall::kWriteBack)) {
        return -1;
    }
    return real_.WriteBack(fd);
}

int FaultyWindowsCalls::GetBasicInformation(int fd, files::BasicInformation* basic) {
    if (Strikes(WinCall::kGetBasicInformation)) {
        return -1;
    }
    const int got = real_.GetBasicInformation(fd, basic);
    // Only the answer moves, not the file: a stored time of 100 reads as 101 while this is on. Two
    // readings taken with it on still agree, so a change shows only when it is switched between
    // them.
    if (got == 0 && move_change_times_) {
        ++basic->changed;
    }
    return got;
}

int FaultyWindowsCalls::SetBasicInformation(int fd, const files::BasicInformation& basic) {
    if (Strikes(WinCall::kSetBasicInformation)) {
        return -1;
    }
    return real_.SetBasicInformation(fd, basic);
}

int FaultyWindowsCalls::GetSecurity(int fd, std::uint32_t what,
                                    std::vector<std::byte>* descriptor) {
    if (Strikes(WinCall::kGetSecurity)) {
        return -1;
    }
    return real_.GetSecurity(fd, what, descriptor);
}

int FaultyWindowsCalls::SetSecurity(int fd, std::uint32_t what,
                                    const std::vector<std::byte>& descriptor) {
    if (Strikes(WinCall::kSetSecurity)) {
        return -1;
    }
    return real_.SetSecurity(fd, what, descriptor);
}

int FaultyWindowsCalls::ListStreams(int fd, std::vector<files::StreamEntry>* streams) {
    if (Strikes(WinCall::kListStreams)) {
        return -1;
    }
    return real_.ListStreams(fd, streams);
}

int FaultyWindowsCalls::RemoveFile(const std::wstring& path) {
    if (Strikes(WinCall::kRemoveFile, path)) {
        return -1;
    }
    return real_.RemoveFile(path);
}

int FaultyWindowsCalls::ListFolder(int fd, std::vector<files::FolderRecord>* records) {
    if (Strikes(WinCall::kListFolder)) {
        return -1;
    }
    const int listed = real_.ListFolder(fd, records);
    // The edit works on the caller's records in place, only after a listing that succeeded, and
    // without the lock held.
    if (listed == 0 && list_edit_) {
        list_edit_(*records);
    }
    return listed;
}

int FaultyWindowsCalls::CreateFolder(const std::wstring& path) {
    if (Strikes(WinCall::kCreateFolder, path)) {
        return -1;
    }
    return real_.CreateFolder(path);
}

int FaultyWindowsCalls::PathAttributes(const std::wstring& path, std::uint32_t* attributes) {
    if (Strikes(WinCall::kPathAttributes, path)) {
        return -1;
    }
    return real_.PathAttributes(path, attributes);
}

int FaultyWindowsCalls::FullPath(const std::wstring& path, std::wstring* full) {
    if (Strikes(WinCall::kFullPath, path)) {
        return -1;
    }
    return real_.FullPath(path, full);
}

int FaultyWindowsCalls::FinalPath(int fd, std::wstring* final_path) {
    // The path is not known until the real call answers, so a fault here needs an empty path_part.
    if (Strikes(WinCall::kFinalPath)) {
        return -1;
    }
    return real_.FinalPath(fd, final_path);
}

} // namespace tarvel::testing
