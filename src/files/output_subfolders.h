#pragma once
// The subfolders of an output folder that the copies of a folder tree go into, kept open from
// one copy to the next, so that the files of one folder, which come one after the other, find
// it open, and a folder is made and entered once rather than once per copy. A bounded number is
// kept (the least recently used is let go first), and all but the one in use can be let go at
// once when the process runs short of descriptors. For one thread: each job of a run side by
// side keeps its own.

#include "files/output_folder.h"
#include "files/result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarvel::files {

class FileAccess;

class OutputSubfolders {
public:
    // capacity: the most folders kept open, the one in use among them (at least that one).
    explicit OutputSubfolders(std::size_t capacity = 1) : capacity_(capacity) {}

    // The folder at relative below base (see FileAccess::OpenSubfolder; path: the same as the
    // user knows it), opened from its nearest kept ancestor. It stays open until the next
    // Open, LetGoUnused or the end of this object. The kept folders belong to one base: another
    // base lets them go.
    Result<OutputFolder*> Open(FileAccess& files, const OutputFolder& base,
                               const std::string& relative, const std::string& path);

    // Closes every kept folder but the one Open answered last; answers whether it closed any.
    bool LetGoUnused();

    [[nodiscard]] std::size_t kept() const { return kept_.size(); }

private:
    struct Kept {
        std::string relative; // with its trailing separator
        std::unique_ptr<OutputFolder> folder;
        std::uint64_t used = 0;
    };
    Kept* Find(const std::string& relative);
    // Keeps folder, letting the least recently used go to stay within the capacity.
    OutputFolder* Keep(std::string relative, OutputFolder folder);

    std::size_t capacity_;
    const OutputFolder* base_ = nullptr;
    std::vector<Kept> kept_;
    OutputFolder* in_use_ = nullptr;
    std::uint64_t clock_ = 0;
};

} // namespace tarvel::files
