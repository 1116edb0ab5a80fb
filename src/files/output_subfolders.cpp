/*
 * Keeps recently used subfolders open, keyed by their path below one base. Open answers a kept
 * folder, or opens it from the nearest kept ancestor and hands it to Keep, which makes room first.
 * clock_ stamps each use to find the oldest, and in_use_ marks the folder LetGoUnused must spare.
 */
#include "files/output_subfolders.h"

#include "files/file_access.h"

#include <algorithm>
#include <utility>

namespace tarvel::files {

OutputSubfolders::Kept* OutputSubfolders::Find(const std::string& relative) {
    const auto found = std::ranges::find(kept_, relative, &Kept::relative);
    return found == kept_.end() ? nullptr : &*found;
}

OutputFolder* OutputSubfolders::Keep(std::string relative, OutputFolder folder) {
    // Runs once the new folder is open, so even the ancestor it was opened from may go. Folders
    // live behind unique_ptr, so erasing from or growing the vector leaves the others' addresses
    // unchanged.
    while (!kept_.empty() && kept_.size() >= std::max<std::size_t>(capacity_, 1)) {
        kept_.erase(std::ranges::min_element(kept_, {}, &Kept::used));
    }
    kept_.push_back(
        {std::move(relative), std::make_unique<OutputFolder>(std::move(folder)), ++clock_});
    return kept_.back().folder.get();
}

Result<OutputFolder*> OutputSubfolders::Open(FileAccess& files, const OutputFolder& base,
                                             const std::string& relative, const std::string& path) {
    if (base_ != &base) {
        kept_.clear();
        base_ = &base;
    }
    if (Kept* kept = Find(relative)) {
        kept->used = ++clock_;
        in_use_ = kept->folder.get();
        return in_use_;
    }
#ifdef _WIN32
    // Each step below the base is made where it is missing, as on Linux.
    Result<OutputFolder> opened = files.OpenSubfolder(base, relative, path);
#else
    // From the nearest kept ancestor: only the steps below it are entered (or made).
    const OutputFolder* from = &base;
    std::size_t below = 0;
    for (std::size_t cut = relative.size(); cut > 0;) {
        // For "a/b/c/" the first cut is the trailing separator, a path already looked up above;
        // the next gives "a/b/", and if that is kept only "c/" is left to open.
        cut = relative.rfind('/', cut - 1);
        if (cut == std::string::npos) {
            break;
        }
        if (Kept* ancestor = Find(relative.substr(0, cut + 1))) {
            ancestor->used = ++clock_;
            from = ancestor->folder.get();
            below = cut + 1;
            break;
        }
    }
    Result<OutputFolder> opened = files.OpenSubfolder(*from, relative.substr(below), path);
#endif
    if (!opened) {
        return opened.error();
    }
    in_use_ = Keep(relative, std::move(opened).value());
    return in_use_;
}

bool OutputSubfolders::LetGoUnused() {
    const std::size_t before = kept_.size();
    std::erase_if(kept_, [&](const Kept& kept) { return kept.folder.get() != in_use_; });
    return kept_.size() != before;
}

} // namespace tarvel::files
