// Why not ReplaceFileW, which keeps the same things: it takes both files by name, so the copy
// would have to lose its mark to vanish on close and be opened by others' rules for the whole
// of the call (a killed program would leave it behind), and the last look at the file would
// come before all of ReplaceFileW's work instead of right before the rename. When it cannot
// merge what the file carries it either fails halfway (the file renamed away, "the state of the
// replaced file is not guaranteed") or, told to ignore that, drops the access control list
// silently. And Wine 8 keeps none of it: its ReplaceFileW is a plain rename (and refuses names
// relative to the working folder). Copied over the open handles here, each part either reaches
// the copy or refuses the file, on Windows and under Wine alike.

#include "files/windows/carried.h"

#include "files/input_file.h"
#include "files/output_file.h"
#include "files/system_calls.h"
#include "files/unique_fd.h"
#include "files/windows/file_information.h"
#include "files/windows/wide_text.h"
#include "files/write_all.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include <windows.h>

namespace tarvel::files {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The attributes a program may give a file. The others come with how the file is stored
// (compressed, encrypted, sparse), and a read-only file is never replaced (LookAtOutput).
constexpr std::uint32_t kGivable = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                   FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE |
                                   FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY;

constexpr std::size_t kStreamBuffer = std::size_t{64} << 10;

bool NotAllowed(int errno_value) {
    return errno_value == EPERM || errno_value == EACCES;
}

Error Changed(const InputFile& in) {
    return Error{"replace", in.path(), "changed while being converted; left as it was"};
}

// "name" of ":name:$DATA", for messages.
std::string StreamName(const StreamEntry& stream) {
    std::wstring_view name = stream.name;
    name.remove_prefix(name.starts_with(L':') ? 1 : 0);
    name = name.substr(0, name.rfind(L':'));
    return Narrowed(name);
}

Status KeepSecurity(SystemCalls& calls, const InputFile& in, OutputFile& out) {
    constexpr std::uint32_t kOwnerAndGroup =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION;
    constexpr std::uint32_t kAccess = DACL_SECURITY_INFORMATION;
    std::vector<std::byte> descriptor;
    if (calls.GetSecurity(in.fd(), kOwnerAndGroup | kAccess, &descriptor) != 0) {
        // A file system that keeps no descriptors (FAT) has none to give.
        if (errno == EOPNOTSUPP) {
            return {};
        }
        return SystemError("read the security descriptor of", in.path(), errno);
    }
    if (calls.SetSecurity(out.fd(), kOwnerAndGroup | kAccess, descriptor) == 0) {
        return {};
    }
    if (!NotAllowed(errno)) {
        return SystemError("keep the security descriptor of", in.path(), errno);
    }
    // Only a user who may restore files gives a file an owner other than themselves: the copy
    // is then the user's own, with the file's access control list, so that nobody else gets at
    // it in a way the file did not let them. Without that list the file is refused.
    if (calls.SetSecurity(out.fd(), kAccess, descriptor) != 0) {
        return SystemError("keep the access control list of", in.path(), errno);
    }
    return {};
}

Status CopyStream(SystemCalls& calls, const InputFile& in, const OutputFile& out,
                  const StreamEntry& stream, const std::wstring& from_file,
                  const std::wstring& to_file, std::vector<std::byte>& buffer) {
    const std::string reading = "read the stream '" + StreamName(stream) + "' of";
    const std::string keeping = "keep the stream '" + StreamName(stream) + "' of";
    UniqueFd from(calls, calls.OpenHandle(from_file + stream.name, GENERIC_READ, kShareAll,
                                          OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN));
    FileInformation information;
    if (!from.valid() || calls.GetInformation(from.get(), &information) != 0) {
        return SystemError(reading, in.path(), errno);
    }
    // The file's name, looked up again, may lead elsewhere by now.
    if (IdentityOf(information) != in.identity()) {
        return Changed(in);
    }
    UniqueFd to(calls, calls.OpenHandle(to_file + stream.name, GENERIC_WRITE, 0, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL));
    if (!to.valid() || calls.GetInformation(to.get(), &information) != 0) {
        return SystemError(keeping, in.path(), errno);
    }
    if (IdentityOf(information) != out.identity()) {
        // A file system that took the stream's name for a file of its own: it goes again.
        (void)calls.SetDeleteOnClose(to.get(), true);
        return SystemError(keeping, in.path(), EOPNOTSUPP);
    }
    for (std::int64_t at = 0;;) {
        const ssize_t got =
            calls.Pread(from.get(), buffer.data(), buffer.size(), static_cast<off_t>(at));
        if (got < 0) {
            return SystemError(reading, in.path(), errno);
        }
        if (got == 0) {
            break;
        }
        Status written = WriteAll(calls, to.get(), in.path(), at,
                                  reinterpret_cast<const std::uint8_t*>(buffer.data()),
                                  static_cast<std::size_t>(got));
        if (!written) {
            return Error{keeping, in.path(), written.error().reason};
        }
        at += got;
    }
    // On the disk with the copy: a stream is as much the file as its bytes. Rare, and small.
    if (calls.WriteBack(to.get()) != 0) {
        return SystemError(keeping, in.path(), errno);
    }
    if (const int closed = to.Close(); closed != 0) {
        return SystemError(keeping, in.path(), closed);
    }
    return {};
}

Status CopyEach(SystemCalls& calls, const InputFile& in, const OutputFile& out,
                const std::vector<StreamEntry>& streams) {
    std::wstring from_file;
    if (calls.FinalPath(in.fd(), &from_file) != 0) {
        return SystemError("read the streams of", in.path(), errno);
    }
    std::wstring to_file;
    if (calls.FinalPath(out.fd(), &to_file) != 0) {
        return SystemError("keep the streams of", in.path(), errno);
    }
    std::vector<std::byte> buffer(kStreamBuffer);
    for (const StreamEntry& stream : streams) {
        if (Status copied = CopyStream(calls, in, out, stream, from_file, to_file, buffer);
            !copied) {
            return copied;
        }
    }
    return {};
}

// Each stream is opened by the file's name as it stands now and the stream's; what opens must
// be the very file (its identity), and the copy's stream the copy.
Status CopyStreams(SystemCalls& calls, const InputFile& in, OutputFile& out) {
    std::vector<StreamEntry> streams;
    if (calls.ListStreams(in.fd(), &streams) != 0) {
        // A file system without streams (FAT, and Wine).
        if (errno == EOPNOTSUPP || errno == EINVAL) {
            return {};
        }
        return SystemError("read the streams of", in.path(), errno);
    }
    if (streams.empty()) {
        return {};
    }
    // Windows opens nothing more of a file marked to vanish when closed: the mark is away while
    // the streams are copied, and back before anything else is done. Should it not come back,
    // the failure has the copy thrown away (by its name, if need be).
    if (calls.SetDeleteOnClose(out.fd(), false) != 0) {
        return SystemError("keep the streams of", in.path(), errno);
    }
    Status copied = CopyEach(calls, in, out, streams);
    if (calls.SetDeleteOnClose(out.fd(), true) != 0 && copied) {
        return SystemError("keep the streams of", in.path(), errno);
    }
    return copied;
}

// The attributes and the creation time, last: the copy's writes are done, streams too.
Status KeepAttributesAndCreation(SystemCalls& calls, const InputFile& in, OutputFile& out) {
    BasicInformation basic;
    if (calls.GetBasicInformation(in.fd(), &basic) != 0) {
        return SystemError("read the attributes of", in.path(), errno);
    }
    // No givable attribute at all is FILE_ATTRIBUTE_NORMAL: 0 would leave the copy's own.
    const std::uint32_t attributes = basic.attributes & kGivable;
    const BasicInformation given{.attributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL,
                                 .created = basic.created};
    if (calls.SetBasicInformation(out.fd(), given) != 0) {
        return SystemError("keep the attributes of", in.path(), errno);
    }
    return {};
}

} // namespace

Status KeepWhatTheFileCarries(SystemCalls& calls, const InputFile& in, OutputFile& out) {
    // The streams first: they are opened by name, which the file's access control list, once
    // the copy has it, may no longer allow; the handle keeps the rights it was opened with.
    if (Status copied = CopyStreams(calls, in, out); !copied) {
        return copied;
    }
    if (Status kept = KeepSecurity(calls, in, out); !kept) {
        return kept;
    }
    return KeepAttributesAndCreation(calls, in, out);
}

} // namespace tarvel::files
