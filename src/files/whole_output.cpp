#include "files/whole_output.h"

#include "files/output_folder.h"
#include "files/retry.h"
#include "files/system_calls.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace tarvel::files {
namespace {

// Long enough for any name the file system takes, with room for the hidden name's additions.
constexpr std::size_t kLongestKeptName = 200;
// Smaller files are written out by the rename itself in well under a millisecond.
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
    // Taken once: a call per replaced output would cost as much as the rest of its name.
    static const auto process = static_cast<std::uint64_t>(getpid());
    const auto now =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    const std::uint64_t bits = Mixed(now ^ (process << 32) ^ counter.fetch_add(1));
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
      file_(std::move(other.file_)), done_(std::exchange(other.done_, true)),
      fail_if_taken_(other.fail_if_taken_), name_taken_(other.name_taken_) {}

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

Status WholeOutput::Publish() {
    assert(!done_ && "Publish of an output published or thrown away already");
    return temp_name_.empty() ? PublishUnnamed() : PublishNamed();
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

Status WholeOutput::PublishUnnamed() {
    if (Status flushed = file_.Flush(); !flushed) {
        return flushed;
    }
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
    return PublishNamed();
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

Status WholeOutput::PublishNamed() {
    done_ = true;
    if (Status closed = file_.Close(); !closed) {
        calls_->Unlinkat(folder_->fd(), temp_name_.c_str(), 0);
        return closed;
    }
    if (RetryInterrupted([&] {
            return calls_->Renameat(folder_->fd(), temp_name_.c_str(), folder_->fd(),
                                    name_.c_str());
        }) != 0) {
        const int saved = errno;
        calls_->Unlinkat(folder_->fd(), temp_name_.c_str(), 0);
        return Failure(replacing_ ? "replace" : "create", saved);
    }
    return {};
}

} // namespace tarvel::files
