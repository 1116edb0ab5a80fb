// Whole outputs on Windows: the temporary has a hidden name from the start and is marked to
// vanish when its handle closes, so a failure, a stop or a killed program leaves nothing behind.
// Publish takes the mark away and renames the open file over the output's name in one step.

#include "files/whole_output.h"

#include "files/output_folder.h"
#include "files/system_calls.h"
#include "files/windows/output_paths.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <utility>
#include <windows.h>

namespace tarvel::files {
namespace {

// Long enough for any name the file system takes, with room for the hidden name's additions.
constexpr std::size_t kLongestKeptName = 200;
// A larger file's data is written to the disk before it gets its name, so that a power cut
// cannot leave the name standing for bytes that never reached the disk.
constexpr std::int64_t kWrittenBackBeforeRename = std::int64_t{1} << 20;

std::uint64_t Mixed(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

} // namespace

std::string HiddenTemporaryName(const std::string& name) {
    static std::atomic<std::uint64_t> counter{0};
    const auto now =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    const std::uint64_t bits = Mixed(now ^ (std::uint64_t{GetCurrentProcessId()} << 32) ^
                                     counter.fetch_add(1));
    std::size_t kept = std::min(name.size(), kLongestKeptName);
    // Never cut a character of UTF-8 in two.
    while (kept > 0 && kept < name.size() &&
           (static_cast<unsigned char>(name[kept]) & 0xC0U) == 0x80U) {
        --kept;
    }
    static constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                  '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    std::string hidden;
    hidden.reserve(kept + 17);
    hidden.append(".").append(name, 0, kept).append(".tarvel-");
    for (int shift = 28; shift >= 0; shift -= 4) {
        hidden += kHex[(bits >> static_cast<unsigned>(shift)) & 0xFU];
    }
    return hidden;
}

WholeOutput::WholeOutput(SystemCalls& calls, OutputFolder& folder, std::string name,
                         std::string temp_name, bool replacing, OutputFile file)
    : calls_(&calls), folder_(&folder), name_(std::move(name)), temp_name_(std::move(temp_name)),
      replacing_(replacing), file_(std::move(file)) {}

WholeOutput::WholeOutput(WholeOutput&& other) noexcept
    : calls_(other.calls_), folder_(other.folder_), name_(std::move(other.name_)),
      temp_name_(std::move(other.temp_name_)), replacing_(other.replacing_),
      file_(std::move(other.file_)), done_(std::exchange(other.done_, true)) {}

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

Status WholeOutput::Publish() {
    assert(!done_ && "Publish of an output published or thrown away already");
    return PublishNamed();
}

Status WholeOutput::PublishNamed() {
    // A failure before the rename leaves the output as done_ is false: the destructor throws
    // the temporary away.
    if (Status flushed = file_.Flush(); !flushed) {
        return flushed;
    }
    if (file_.position() > kWrittenBackBeforeRename && calls_->WriteBack(file_.fd()) != 0) {
        return Failure("write", errno);
    }
    std::wstring api_path;
    if (!OutputPathIn(*calls_, *folder_, name_, &api_path)) {
        return Failure(replacing_ ? "replace" : "create", errno);
    }
    // The mark goes only now: from here until the rename a killed program leaves the hidden
    // name behind, for the time of two calls. A read-only temporary never had it. A mark that
    // may stay would take the output away when it is closed: that is a failure, whatever the
    // file system says of the mark (Wine does not report it).
    if (calls_->SetDeleteOnClose(file_.fd(), false) != 0) {
        return Failure("create", errno);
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
