#include "convert/conversion_frame.h"

#include "convert/progress.h"
#include "platform/desktop.h"
#include "files/file_access.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace tarvel::convert {
namespace {

using files::Error;
using files::FileAccess;
using files::OutputFile;
using files::Result;
using files::Status;

// Hand-overs owed once the input up to pos is converted: one after every eleventh chunk, the
// last, possibly short, chunk included.
std::int64_t HandOversDue(std::int64_t pos, std::int64_t length, const ChunkRules& rules) {
    const std::int64_t chunks =
        pos == length ? (length + rules.chunk_size - 1) / rules.chunk_size : pos / rules.chunk_size;
    return chunks / rules.chunks_per_hand_over;
}

// The largest block both buffers can take: one byte of look-ahead on the input side, the worst
// growth on the output side.
std::int64_t MaxBlock(const ChunkRules& rules, const files::InputFile& in,
                      const OutputFile& out) {
    const auto in_room = static_cast<std::int64_t>(in.buffer_size()) - 1;
    const auto out_room = static_cast<std::int64_t>(out.buffer_size()) / rules.output_per_input;
    return std::max<std::int64_t>(1, std::min({rules.block_size(), in_room, out_room}));
}

// The output of a conversion that did not finish is removed, so nothing half-written is ever
// mistaken for a result. If even that fails, the message says so.
Error Abandon(FileAccess& files, OutputFile& out, const std::string& output_path, Error error) {
    (void)out.Close();
    if (Status removed = files.Remove(output_path); !removed) {
        error.reason +=
            " (and the incomplete output could not be removed: " + removed.error().Message() + ")";
    }
    return error;
}

} // namespace

Result<Outcome> ConvertFile(const std::string& input_path, const std::string& output_path,
                            ConvertServices& services, const ChunkRules& rules,
                            BlockConverter& converter) {
    FileAccess& files = services.files;

    Result<std::int64_t> length_result = files.Length(input_path);
    if (!length_result) {
        return length_result.error();
    }
    const std::int64_t length = length_result.value();

    Result<files::InputFile> in_result = files.OpenRead(input_path);
    if (!in_result) {
        return in_result.error();
    }
    files::InputFile& in = in_result.value();
    // The window stays responsive while the conversion waits for the disk.
    const files::WhileWaiting keep_responsive = [&desktop = services.desktop] {
        desktop.KeepResponsive();
    };
    in.SetWhileWaiting(keep_responsive);

    // A new output is created at once. An existing one is cut to zero length only once it is
    // known not to be the input itself, by any link or spelling, nor a file the caller keeps:
    // the input is never written.
    Result<bool> fresh = files.CreateNew(output_path);
    if (!fresh) {
        return fresh.error();
    }
    if (!fresh.value()) {
        Result<std::optional<files::FileIdentity>> existing = files.Identity(output_path);
        if (!existing) {
            return existing.error();
        }
        if (existing.value() == in.identity()) {
            return Error{"write", output_path, "it is the input file itself"};
        }
        if (services.guard != nullptr) {
            if (std::optional<Error> refused =
                    services.guard->Check(output_path, existing.value(), in.identity())) {
                return *refused;
            }
        }
        if (Status created = files.Create(output_path); !created) {
            return created.error();
        }
    }
    Result<OutputFile> out_result =
        files.OpenReadWrite(output_path, length * rules.output_per_input);
    if (!out_result) {
        Error error = out_result.error();
        if (Status removed = files.Remove(output_path); !removed) {
            error.reason += " (and the empty output could not be removed)";
        }
        return error;
    }
    OutputFile& out = out_result.value();
    out.SetWhileWaiting(keep_responsive);

    const std::int64_t max_block = MaxBlock(rules, in, out);
    // Slots of whole blocks: every block and its byte of look-ahead lie in one slot.
    const std::int64_t blocks_per_slot =
        std::max<std::int64_t>(1, static_cast<std::int64_t>(in.buffer_size()) / max_block);
    in.StartReadAhead(static_cast<std::size_t>(max_block * blocks_per_slot), 1);
    std::int64_t handed_over = 0;
    for (std::int64_t pos = 0; pos < length;) {
        const std::int64_t n = std::min(max_block, length - pos);
        if (Status converted = converter.Convert(in, pos, static_cast<std::size_t>(n), length, out);
            !converted) {
            return Abandon(files, out, output_path, converted.error());
        }
        pos += n;
        if (services.progress != nullptr) {
            services.progress->bytes_done += n;
        }
        for (const std::int64_t due = HandOversDue(pos, length, rules); handed_over < due;) {
            ++handed_over;
            services.desktop.ProcessPendingEvents();
            if (services.desktop.QuitRequested()) {
                break;
            }
        }
        // Looked at after every block, not only at hand-overs: a signal asks to stop at once.
        if (services.desktop.QuitRequested()) {
            (void)Abandon(files, out, output_path, Error{});
            return Outcome{Completion::kStopped, converter.SawNul()};
        }
    }

    // A script stays executable. The bytes are complete already, so a mode the file system will
    // not set (an output of another owner, a file system without modes) fails nothing: the
    // output keeps the mode it had, as an existing file that is copied onto does.
    (void)out.SetPermissions(in.permissions() & ~services.umask);
    if (Status closed = out.Close(); !closed) {
        return Abandon(files, out, output_path, closed.error());
    }
    // The output is complete; a failed close of a descriptor that was only read loses nothing.
    (void)in.Close();
    if (services.guard != nullptr) {
        services.guard->Written(out.identity());
    }
    return Outcome{Completion::kConverted, converter.SawNul()};
}

} // namespace tarvel::convert
