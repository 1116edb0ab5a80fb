#pragma once
// The real Windows calls with faults on request: the n-th call of a kind (optionally only on a
// path containing some text) fails with a chosen errno, and writes can be cut short. An action
// can run right before the n-th call of a kind (another program's write, at a chosen moment),
// and the change times answered can be moved on, as another program's change to a file's
// attributes or security moves them. Counts the calls of each kind. Safe to call from several
// threads: the output's background writer calls it too.

#include "files/system_calls.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tarvel::testing {

enum class WinCall {
    kOpenHandle,
    kClose,
    kPread,
    kPwrite,
    kGetInformation,
    kSetDeleteOnClose,
    kRenameTo,
    kSetAttributes,
    kSetTimes,
    kWriteBack,
    kGetBasicInformation,
    kSetBasicInformation,
    kGetSecurity,
    kSetSecurity,
    kListStreams,
    kRemoveFile,
    kListFolder,
    kCreateFolder,
    kPathAttributes,
    kFullPath,
    kFinalPath,
    kCount, // the number of kinds
};

struct WinFault {
    WinCall call;
    int nth = 1; // the n-th matching call fails (1-based)
    int errno_value = EIO;
    std::wstring path_part; // empty: any; else the call's path must contain it
};

class FaultyWindowsCalls final : public files::SystemCalls {
public:
    void AddFault(WinFault fault);
    // Writes move at most this many bytes each (0: no limit).
    void SetShortWrites(std::size_t most) { short_writes_ = most; }
    [[nodiscard]] int Count(WinCall call);
    // Runs action once, right before the n-th call of that kind goes through.
    void BeforeCall(WinCall call, int nth, std::function<void()> action);
    // While on, every file's change time is answered a tick later than it is.
    void MoveChangeTimes(bool on) { move_change_times_ = on; }
    // Every folder listing passes through edit before it is answered: a test makes an entry
    // look as a file system shows a junction or a link, which Wine cannot make. Set it before
    // the calls begin.
    void EditListings(std::function<void(std::vector<files::FolderRecord>&)> edit) {
        list_edit_ = std::move(edit);
    }

    int OpenHandle(const std::wstring& path, std::uint32_t access, std::uint32_t share,
                   std::uint32_t disposition, std::uint32_t flags) override;
    int Close(int fd) override;
    ssize_t Pread(int fd, void* buffer, std::size_t count, off_t offset) override;
    ssize_t Pwrite(int fd, const void* buffer, std::size_t count, off_t offset) override;
    ssize_t Read(int fd, void* buffer, std::size_t count) override;
    ssize_t Write(int fd, const void* buffer, std::size_t count) override;
    int SetPipeSize(int fd, int bytes) override;
    int GetInformation(int fd, files::FileInformation* information) override;
    files::HandleKind Kind(int fd) override;
    int SetDeleteOnClose(int fd, bool remove) override;
    int RenameTo(int fd, const std::wstring& new_path, bool replace) override;
    int SetAttributes(int fd, std::uint32_t attributes) override;
    int SetTimes(int fd, std::int64_t accessed, std::int64_t modified) override;
    int WriteBack(int fd) override;
    int GetBasicInformation(int fd, files::BasicInformation* basic) override;
    int SetBasicInformation(int fd, const files::BasicInformation& basic) override;
    int GetSecurity(int fd, std::uint32_t what, std::vector<std::byte>* descriptor) override;
    int SetSecurity(int fd, std::uint32_t what, const std::vector<std::byte>& descriptor) override;
    int ListStreams(int fd, std::vector<files::StreamEntry>* streams) override;
    int RemoveFile(const std::wstring& path) override;
    int ListFolder(int fd, std::vector<files::FolderRecord>* records) override;
    int CreateFolder(const std::wstring& path) override;
    int PathAttributes(const std::wstring& path, std::uint32_t* attributes) override;
    int FullPath(const std::wstring& path, std::wstring* full) override;
    int FinalPath(int fd, std::wstring* final_path) override;

private:
    struct Armed {
        WinFault fault;
        int seen = 0;
        bool struck = false;
    };
    struct Action {
        WinCall call;
        int nth;
        std::function<void()> run;
        int seen = 0;
    };
    // Runs the action before this call, when it is its n-th; counts the call; true (with errno
    // set) when a fault strikes it.
    bool Strikes(WinCall call, const std::wstring& path = {});
    void RunActionBefore(WinCall call);

    files::WindowsSystemCalls real_;
    std::mutex mutex_;
    std::vector<Armed> faults_;
    std::array<int, static_cast<std::size_t>(WinCall::kCount)> counts_{};
    std::size_t short_writes_ = 0;
    std::optional<Action> action_;
    std::atomic<bool> move_change_times_ = false;
    std::function<void(std::vector<files::FolderRecord>&)> list_edit_;
};

} // namespace tarvel::testing
