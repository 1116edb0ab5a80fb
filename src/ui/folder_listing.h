#pragma once
// What a folder of the input stands for once it is walked: the paths of its files under the
// entries' folder, and what was passed over or could not be read on the way. Plain data, made
// on any thread; nothing here touches the list.

#include "ui/run_report.h"

#include <string>
#include <vector>

namespace tarvel::ui {

struct FolderListing {
    // The entries' folder, ending in the separator: the walked folder's parent ("/data/" for
    // "/data/src"), so that a file's entry is named by its path from there ("src/sub/f.txt").
    std::string parent;
    // The files' paths under parent, each folder's names in byte order.
    std::vector<std::string> files;
    // Passed over by the walking rules: links, special files, version-control folders, what git
    // ignores, the output folder.
    std::vector<SkippedEntry> skipped;
    // The walked folder, or folders under it, that could not be opened or read.
    std::vector<EntryFailure> failures;
    // Whether git could be run where it was asked; when not, nothing was taken as ignored.
    bool git_ran = true;
};

} // namespace tarvel::ui
