#include "files/file_access.h"

#include "files/system_calls.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>

namespace tarvel::files {
namespace {

FileIdentity IdentityOf(const struct stat& status) {
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino)};
}

// Opens through the seam, retrying a call interrupted by a signal.
int OpenRetrying(SystemCalls& calls, const std::string& path, int flags, mode_t mode) {
    int fd = -1;
    do {
        fd = calls.Open(path.c_str(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

Result<std::int64_t> FileAccess::Length(const std::string& path) {
    struct stat status {};
    if (calls_->Stat(path.c_str(), &status) != 0) {
        return SystemError("open", path, errno);
    }
    return static_cast<std::int64_t>(status.st_size);
}

Result<InputFile> FileAccess::OpenRead(const std::string& path) {
    // O_NONBLOCK keeps a named pipe from blocking the open; regular files ignore it.
    const int fd = OpenRetrying(*calls_, path, O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
    if (fd < 0) {
        return SystemError("open", path, errno);
    }
    struct stat status {};
    if (calls_->Fstat(fd, &status) != 0) {
        const int saved = errno;
        calls_->Close(fd);
        return SystemError("open", path, saved);
    }
    if (!S_ISREG(status.st_mode)) {
        calls_->Close(fd);
        if (S_ISDIR(status.st_mode)) {
            return SystemError("open", path, EISDIR);
        }
        return Error{"open", path, "not a regular file"};
    }
    // One byte beyond the end, for a reader's look-ahead.
    return InputFile(*calls_, fd, path, IdentityOf(status), BufferFor(status.st_size + 1),
                     static_cast<std::int64_t>(status.st_size), status.st_mode & 0777);
}

// A file just created or cut to zero length whose close fails is removed again: an empty file
// must not stand where the caller will report that nothing was written.
Status FileAccess::CloseCreated(int fd, const std::string& path) {
    if (calls_->Close(fd) != 0 && errno != EINTR) {
        const int saved = errno;
        calls_->Unlink(path.c_str());
        return SystemError("create", path, saved);
    }
    return {};
}

Status FileAccess::Create(const std::string& path) {
    const int fd =
        OpenRetrying(*calls_, path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        return SystemError("create", path, errno);
    }
    return CloseCreated(fd, path);
}

std::size_t FileAccess::BufferFor(std::int64_t size) const {
    constexpr std::int64_t kSmallest = 4096;
    return std::min(static_cast<std::size_t>(std::max(size, kSmallest)), buffer_size_);
}

Result<bool> FileAccess::CreateNew(const std::string& path) {
    const int fd =
        OpenRetrying(*calls_, path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        if (errno == EEXIST) {
            return false;
        }
        return SystemError("create", path, errno);
    }
    if (Status closed = CloseCreated(fd, path); !closed) {
        return closed.error();
    }
    return true;
}

Result<OutputFile> FileAccess::OpenReadWrite(const std::string& path,
                                             std::optional<std::int64_t> expected_size) {
    const int fd = OpenRetrying(*calls_, path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        return SystemError("open", path, errno);
    }
    struct stat status {};
    if (calls_->Fstat(fd, &status) != 0) {
        const int saved = errno;
        calls_->Close(fd);
        return SystemError("open", path, saved);
    }
    const std::size_t buffer = expected_size ? BufferFor(*expected_size) : buffer_size_;
    return OutputFile(*calls_, fd, path, IdentityOf(status), buffer, status.st_mode & 07777);
}

Result<std::optional<FileIdentity>> FileAccess::Identity(const std::string& path) {
    struct stat status {};
    if (calls_->Stat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) {
            return std::optional<FileIdentity>{};
        }
        return SystemError("look up", path, errno);
    }
    return std::optional<FileIdentity>{IdentityOf(status)};
}

bool FileAccess::FolderExists(const std::string& path) {
    struct stat status {};
    return calls_->Stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

Status FileAccess::Remove(const std::string& path) {
    if (calls_->Unlink(path.c_str()) != 0 && errno != ENOENT) {
        return SystemError("remove", path, errno);
    }
    return {};
}

} // namespace tarvel::files
