#include "convert/conversion_frame.h"

#include "convert/progress.h"
#include "files/file_access.h"
#include "files/output_subfolders.h"
#include "files/replacement.h"
#include "platform/desktop.h"
#include "platform/path_separator.h"

#include <algorithm>
#include <cassert>
#include <memory>
#include <new>
#include <optional>
#include <span>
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

// The largest block of whole units of `width` bytes both buffers can take: one unit of look-ahead
// on the input side, the worst growth on the output side. The file layer's buffers hold two
// units of any width.
std::int64_t MaxBlock(const ChunkRules& rules, const files::InputFile& in, const OutputFile& out,
                      std::size_t width) {
    const auto unit = static_cast<std::int64_t>(width);
    const auto in_room = static_cast<std::int64_t>(in.buffer_size()) - unit;
    const auto out_room = static_cast<std::int64_t>(out.buffer_size()) / rules.output_per_input;
    const std::int64_t most = std::min({rules.block_size(), in_room, out_room});
    assert(most >= unit && "the buffers hold a unit and the one after it");
    return std::max(unit, most / unit * unit);
}

// Where an output path puts its file: the folder, with its trailing separator ("" for a bare
// name), and the name.
std::pair<std::string, std::string> SplitOutputPath(const std::string& output_path) {
    const std::size_t cut = output_path.rfind(platform::kPathSeparator);
    if (cut == std::string::npos) {
        return {std::string{}, output_path};
    }
    return {output_path.substr(0, cut + 1), output_path.substr(cut + 1)};
}

// Whether an output's folder lies below the run's folder, as the copies of a folder tree do:
// such a folder is made step by step below the run's folder, never through a link.
bool BelowRunFolder(const files::OutputFolder* run_folder, const std::string& folder_path,
                    bool in_place) {
    return !in_place && run_folder != nullptr && folder_path.size() > run_folder->path().size() &&
           folder_path.starts_with(run_folder->path()) &&
           run_folder->path().ends_with(platform::kPathSeparator);
}

// The folder of an output that is not the run's folder: opened by its path, or below the run's
// folder (see BelowRunFolder).
Result<files::OutputFolder> OpenOwnFolder(FileAccess& files, const files::OutputFolder* run_folder,
                                          const std::string& folder_path, bool in_place) {
    if (BelowRunFolder(run_folder, folder_path, in_place)) {
        return files.OpenSubfolder(*run_folder, folder_path.substr(run_folder->path().size()),
                                   folder_path);
    }
    return files.OpenFolder(folder_path.empty() ? "." : folder_path,
                            in_place ? FileAccess::FolderUse::kInPlace
                                     : FileAccess::FolderUse::kOutputs);
}

// A file replaced in place: it must not have other names, which would keep the old bytes, and
// is replaced where it really stands, at the end of any symbolic links.
Result<std::string> InPlaceOutputPath(const files::InputFile& in, FileAccess& files) {
    if (const std::uint64_t links = in.attributes().links; links > 1) {
        return Error{"replace", in.path(),
                     "it has " + std::to_string(links) +
                         " hard links, and replacing it would split them (the other names would "
                         "keep the old bytes); it is left as it is"};
    }
    return files.Resolve(in.path());
}

// What stands at the output's name, once it is clear that the output may replace it: never the
// input itself, by any link or spelling, nor a file the caller keeps, so the input is never lost;
// in place, only the very file being read. Nothing has been written yet.
Result<files::OutputSite> LookAtOutputName(FileAccess& files, const files::OutputFolder& folder,
                                           const std::string& name, const std::string& output_path,
                                           const files::InputFile& in, bool in_place,
                                           OutputGuard* guard) {
    Result<files::OutputSite> site = files.LookAtOutput(folder, name, output_path);
    if (!site) {
        return site.error();
    }
    if (in_place) {
        // Replacing the input is the point here, but only the very file that is being read.
        if (site.value().kind != files::OutputSite::Kind::kFile ||
            site.value().identity != in.identity()) {
            return Error{"replace", output_path,
                         "it was moved or replaced while being opened; it is left as it is"};
        }
    } else if (site.value().identity == in.identity()) {
        return Error{"write", output_path, "it is the input file itself"};
    }
    if (guard != nullptr) {
        if (std::optional<Error> refused =
                guard->Check(output_path, site.value().identity,
                             site.value().kind == files::OutputSite::Kind::kLink, in.identity())) {
            return *refused;
        }
    }
    return site;
}

// The finished copy takes the file's attributes and then its place: at once, or with the
// caller's group of replacements.
Result<Outcome> ReplaceInPlace(files::Replacement replacement, mode_t mode,
                               ConvertServices& services, bool saw_nul) {
    FileAccess& files = services.files;
    OutputFile& out = replacement.copy().file();
    if (Status flushed = out.Flush(); !flushed) {
        return flushed.error();
    }
    if (Status kept = files.KeepAttributes(out, replacement.input(), mode); !kept) {
        return kept.error();
    }
    if (services.keep_date) {
        if (Status kept = files.KeepTimes(out, replacement.input()); !kept) {
            return kept.error();
        }
    }
    if (services.replacements != nullptr) {
        services.replacements->push_back(std::move(replacement));
        return Outcome{.looks_binary = saw_nul, .pending = true};
    }
    if (Status replaced = files::ReplaceAll(files, {&replacement, 1}, services.sync).front();
        !replaced) {
        return replaced.error();
    }
    return Outcome{.looks_binary = saw_nul};
}

// The finished copy takes its name (and, when asked, the input's times), as any output's name
// is looked at; the guard learns of it.
Status PublishCopy(FileAccess& files, files::InputFile& in, files::WholeOutput& whole,
                   const files::OutputFolder& folder, const std::string& name,
                   const std::string& output_path, ConvertServices& services, bool with_identity) {
    OutputFile& out = whole.file();
    if (services.keep_date) {
        // The times go on after the last byte is written, which would set them anew.
        if (Status flushed = out.Flush(); !flushed) {
            return flushed;
        }
        if (Status kept = files.KeepTimes(out, in); !kept) {
            return kept;
        }
    }
    Status published = whole.Publish();
    if (!published && whole.name_taken()) {
        // A file stands at the name: it is looked at as any output's name is.
        Result<files::OutputSite> looked =
            LookAtOutputName(files, folder, name, output_path, in, false, services.guard);
        if (!looked) {
            return looked.error();
        }
        whole.ReplaceWhenPublished();
        published = whole.Publish();
    }
    if (!published) {
        return published;
    }
    // The output is complete; a failed close of a descriptor that was only read loses nothing.
    (void)in.Close();
    if (services.guard != nullptr) {
        services.guard->Written(output_path,
                                with_identity ? std::optional(whole.identity()) : std::nullopt);
    }
    return {};
}

// A copy that is the input byte for byte, for a file that looks binary. The progress has counted
// the first `counted` bytes already, while they were converted.
Result<Outcome> CopyUnchanged(FileAccess& files, files::InputFile& in, files::WholeOutput& whole,
                              const files::OutputFolder& folder, const std::string& name,
                              const std::string& output_path, ConvertServices& services,
                              bool with_identity, std::int64_t counted) {
    OutputFile& out = whole.file();
    const std::int64_t length = in.size();
    const auto most = static_cast<std::int64_t>(std::min(in.buffer_size(), out.buffer_size()));
    for (std::int64_t pos = 0; pos < length;) {
        const std::int64_t n = std::min(most, length - pos);
        Result<std::span<const std::uint8_t>> bytes = in.ReadAt(pos, static_cast<std::size_t>(n));
        if (!bytes) {
            return bytes.error();
        }
        if (Status written = out.Write(bytes.value()); !written) {
            return written.error();
        }
        pos += n;
        if (services.progress != nullptr && pos > counted) {
            services.progress->bytes_done += pos - std::max(counted, pos - n);
        }
        if (services.desktop.QuitRequested()) {
            return Outcome{Completion::kStopped, true};
        }
    }
    if (Status published =
            PublishCopy(files, in, whole, folder, name, output_path, services, with_identity);
        !published) {
        return published.error();
    }
    return Outcome{.looks_binary = true, .copied_unchanged = true};
}

Result<Outcome> ConvertOrThrow(const std::string& input_path, const std::string& given_output_path,
                               ConvertServices& services, const ChunkRules& rules,
                               BlockConverter& converter, Destination destination) {
    const bool in_place = destination == Destination::kInPlace;
    FileAccess& files = services.files;

    // The length is the open file's: a file replaced after it was chosen is read whole.
    Result<files::InputFile> in_result = files.OpenRead(input_path);
    if (!in_result) {
        return in_result.error();
    }
    files::InputFile& in = in_result.value();
    const std::int64_t length = in.size();
    // The window stays responsive while the conversion waits for the disk.
    const files::WhileWaiting keep_responsive = [&desktop = services.desktop] {
        desktop.KeepResponsive();
    };
    in.SetWhileWaiting(keep_responsive);
    // A byte-order mark (or, without one, the encoding given) makes the input a text of 16-bit
    // or 32-bit units, converted unit by unit.
    Result<FileEncoding> encoding = ReadFileEncoding(in, services.given_encoding);
    if (!encoding) {
        return encoding.error();
    }
    const std::size_t width = UnitWidth(encoding.value().encoding);
    converter.Start(encoding.value().encoding, encoding.value().given);

    std::string output_path = given_output_path;
    if (in_place) {
        Result<std::string> resolved = InPlaceOutputPath(in, files);
        if (!resolved) {
            return resolved.error();
        }
        output_path = std::move(resolved).value();
    }

    // The run's folder is held open for all its outputs; an output elsewhere opens its own.
    // Named, not bound as a pair: a lambda below takes the name, which clang 14 does not let
    // it do with a structured binding.
    const std::pair<std::string, std::string> split = SplitOutputPath(output_path);
    const std::string& folder_path = split.first;
    const std::string& name = split.second;
    std::unique_ptr<files::OutputFolder> own_folder;
    files::OutputFolder* folder = services.output_folder;
    if (services.subfolders != nullptr && folder != nullptr && folder->path() != folder_path &&
        BelowRunFolder(folder, folder_path, in_place)) {
        Result<files::OutputFolder*> kept = services.subfolders->Open(
            files, *folder, folder_path.substr(folder->path().size()), folder_path);
        if (!kept) {
            return kept.error();
        }
        folder = kept.value();
    } else if (folder == nullptr || folder->path() != folder_path) {
        Result<files::OutputFolder> opened = OpenOwnFolder(files, folder, folder_path, in_place);
        if (!opened) {
            return opened.error();
        }
        own_folder = std::make_unique<files::OutputFolder>(std::move(opened).value());
        folder = own_folder.get();
    }

    // In a folder that was empty when the run began, a name is free but for the run's own
    // outputs: the link of the finished unnamed file tells, and the name is looked at only then.
    const bool look_when_taken =
        !in_place && folder->fresh() && folder->unnamed() == files::OutputFolder::Unnamed::kWorks;
    files::OutputSite site;
    if (look_when_taken) {
        if (services.guard != nullptr) {
            if (std::optional<Error> refused =
                    services.guard->Check(output_path, std::nullopt, false, in.identity())) {
                return *refused;
            }
        }
    } else {
        Result<files::OutputSite> looked =
            LookAtOutputName(files, *folder, name, output_path, in, in_place, services.guard);
        if (!looked) {
            return looked.error();
        }
        site = looked.value();
    }

    if (in_place) {
        if (Status replaceable = files.CheckReplaceable(in, *folder, output_path); !replaceable) {
            return replaceable.error();
        }
    }

    // A script stays executable: the input's permission bits, less the umask as for any new file.
    // In place the copy is the owner's alone until it has the file's attributes: nobody gets at
    // the bytes through a wider mode or the folder's default ACL meanwhile.
    constexpr mode_t kOwnerOnly = 0600;
    // In place the copy's identity is the file's from its replacement on: a later name of the
    // file knows it by that.
    const bool with_identity =
        in_place || (services.guard != nullptr && services.guard->WantsIdentity());
    const auto create_output = [&](std::int64_t size) {
        Result<files::WholeOutput> created = files.CreateOutput(
            *folder, name, output_path, in_place ? kOwnerOnly : in.permissions() & ~services.umask,
            size, site.kind != files::OutputSite::Kind::kNothing, with_identity);
        if (created) {
            // Whatever comes to stand at the name before the output is linked in is looked at,
            // and replaced only where a look beforehand would have let it.
            if (!in_place) {
                created.value().FailIfNameTaken();
            }
            created.value().file().SetWhileWaiting(keep_responsive);
            // The output's size is about the input's: its room is taken at once.
            created.value().Preallocate(length);
        }
        return created;
    };
    std::optional<Result<files::WholeOutput>> out_result(
        create_output(length * rules.output_per_input));
    if (!*out_result) {
        return out_result->error();
    }
    files::WholeOutput& whole = out_result->value();
    OutputFile& out = whole.file();
    // The owner first (a change of owner would clear set-ID bits); the mode after the last write.
    mode_t in_place_mode = 0;
    if (in_place) {
        Result<mode_t> mode = files.KeepOwner(out, in.attributes());
        if (!mode) {
            return mode.error();
        }
        in_place_mode = mode.value();
    }
    const bool leave_binary = in_place && !services.convert_binary_in_place;
    const bool copy_binary = !in_place && services.copy_binary_unchanged;

    // From here on, any early return throws the unfinished output away: its name never stood
    // for it, and an older output there is untouched.
    const std::int64_t max_block = MaxBlock(rules, in, out, width);
    // Slots of whole blocks: every block and its unit of look-ahead lie in one slot.
    const std::int64_t blocks_per_slot =
        std::max<std::int64_t>(1, static_cast<std::int64_t>(in.buffer_size()) / max_block);
    in.StartReadAhead(static_cast<std::size_t>(max_block * blocks_per_slot), width);
    std::int64_t handed_over = 0;
    for (std::int64_t pos = 0; pos < length;) {
        const std::int64_t n = std::min(max_block, length - pos);
        if (Status converted = converter.Convert(in, pos, static_cast<std::size_t>(n), length, out);
            !converted) {
            return converted.error();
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
            return Outcome{Completion::kStopped, converter.SawNul()};
        }
        // In place, a file that looks binary is left as it was: no need to read it further.
        if (leave_binary && converter.SawNul()) {
            return Outcome{.looks_binary = true, .left_as_binary = true};
        }
        // A copy of a file that looks binary is made again from the start, byte for byte, in a
        // fresh output of the same name: the converted part is thrown away unseen.
        if (copy_binary && converter.SawNul()) {
            out_result.reset();
            Result<files::WholeOutput> copy = create_output(length);
            if (!copy) {
                return copy.error();
            }
            return CopyUnchanged(files, in, copy.value(), *folder, name, output_path, services,
                                 with_identity, pos);
        }
    }

    // A text without a last line break gets one, unless it looks binary: a NUL says that its
    // last bytes need not be a line of text.
    bool added_line_break = false;
    if (services.add_final_line_break && !converter.SawNul()) {
        if (const std::span<const std::uint8_t> line_break = converter.MissingFinalLineBreak();
            !line_break.empty()) {
            if (Status written = out.Write(line_break); !written) {
                return written.error();
            }
            added_line_break = true;
        }
    }

    // Nothing to change: the temporary is thrown away, and the file keeps its times.
    if (in_place && !added_line_break && !converter.Changed(length, out.position())) {
        return Outcome{Completion::kConverted, converter.SawNul(), true};
    }
    if (in_place) {
        // The replacement holds the folder, the file and its copy, and lets go of them in
        // that order's reverse.
        return ReplaceInPlace(files::Replacement(std::move(in), *folder, std::move(own_folder),
                                                 std::move(whole), name, output_path),
                              in_place_mode, services, converter.SawNul());
    }
    if (Status published =
            PublishCopy(files, in, whole, *folder, name, output_path, services, with_identity);
        !published) {
        return published.error();
    }
    return Outcome{Completion::kConverted, converter.SawNul()};
}

} // namespace

Result<Outcome> ConvertFile(const std::string& input_path, const std::string& output_path,
                            ConvertServices& services, const ChunkRules& rules,
                            BlockConverter& converter, Destination destination) {
    // One file that needs more memory than there is fails alone; its temporary goes with the
    // stack, and the run goes on with the next file.
    try {
        return ConvertOrThrow(input_path, output_path, services, rules, converter, destination);
    } catch (const std::bad_alloc&) {
        return Error{"convert", input_path, "there is not enough memory"};
    }
}

} // namespace tarvel::convert
