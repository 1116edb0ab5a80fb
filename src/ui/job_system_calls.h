#pragma once
// One job's way to the system calls in a run side by side: the run's own calls, but an open
// that meets "Too many open files" lets go of the folders the job keeps open and is made again,
// or else waits for another job to close a descriptor and is made again (see DescriptorShare),
// and every close tells the others. Wherever a job opens (its
// input, its output, any folder) a shortage that the other jobs cause only costs time. Windows
// has no such small limit: there a job uses the run's calls as they are.

#include "files/system_calls.h"
#include "ui/forwarding_system_calls.h"

namespace tarvel::files {
class OutputSubfolders;
}

namespace tarvel::ui {

class DescriptorShare;

#ifdef _WIN32

class JobSystemCalls {
public:
    JobSystemCalls(files::SystemCalls& run_calls, DescriptorShare& /*share*/,
                   files::OutputSubfolders* /*kept*/ = nullptr)
        : calls_(run_calls) {}
    [[nodiscard]] files::SystemCalls& calls() { return calls_; }

private:
    files::SystemCalls& calls_;
};

#else

class JobSystemCalls final : public ForwardingSystemCalls {
public:
    // kept: the folders the job keeps open, let go of first when the descriptors run short.
    JobSystemCalls(files::SystemCalls& run_calls, DescriptorShare& share,
                   files::OutputSubfolders* kept = nullptr)
        : ForwardingSystemCalls(run_calls), share_(share), kept_(kept) {}
    [[nodiscard]] files::SystemCalls& calls() { return *this; }

    int Open(const char* path, int flags, mode_t mode) override;
    int Openat(int dir_fd, const char* path, int flags, mode_t mode) override;
    int Close(int fd) override;

private:
    // Makes open() until it opens, fails for another reason, or meets a shortage no other job
    // can end.
    template <class OpenCall> int OpenWhenThereIsRoom(OpenCall open);

    DescriptorShare& share_;
    files::OutputSubfolders* kept_;
};

#endif

} // namespace tarvel::ui
