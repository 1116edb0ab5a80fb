#pragma once
// The regular files under a folder, for -r: found through the system-call seam relative to the
// open folders, never following a symbolic link met on the way, in byte order of the names.
// What is passed over is named with the reason: version-control folders, links, FIFOs, sockets,
// devices, and the folders the caller names (the output folder, when it lies inside the tree).
// On Windows (windows/tree_walk.cpp) the same rules hold over the Win32 API: reparse points that
// stand for another name (symbolic links, junctions) are links, hidden and system files are
// files, and the paths have '\' between names (the globs still read '/').
// Where the rules allow several threads, folders are read side by side and the lists put
// together as one thread would have found them (Linux; Windows reads one folder at a time).

#include "files/file_identity.h"
#include "files/path_glob.h"
#include "files/result.h"

#include <set>
#include <string>
#include <vector>

namespace tarvel::files {

class SystemCalls;

struct WalkedEntry {
    std::string
        path; // under the walked folder's parent: "src/sub/f.txt" (on Windows with backslashes)
    std::string reason;
};

struct TreeWalk {
    // Paths under the walked folder's parent, each folder's entries in byte order of the names,
    // a subfolder's files where its name sorts.
    std::vector<std::string> files;
    std::vector<WalkedEntry> skipped;
    // Folders that could not be opened or read, with the reason; the walk goes on beside them.
    std::vector<std::pair<std::string, Error>> failures;
};

struct WalkRules {
    // Folders passed over (with the reason "the output folder"), found by identity.
    std::set<FileIdentity> output_folders;
    // --include and --exclude, on the paths below the walked folder: a file is taken when no
    // include is given or one matches it, unless an exclude matches it; an excluded folder is not
    // entered. Both are counted as skipped.
    std::vector<PathGlob> include;
    std::vector<PathGlob> exclude;
    // How many threads read folders side by side (the caller's among them); the answer is the
    // same whatever the number. The calls must then be safe to use from several threads.
    int threads = 1;
};

// folder_path: the folder as the user named it (a link there is followed, as any name given on
// the command line); top: what its files' paths start with ("src" gives "src/sub/f.txt"; empty:
// the paths start below it). Fails when folder_path cannot be opened as a folder.
[[nodiscard]] Result<TreeWalk> WalkTree(SystemCalls& calls, const std::string& folder_path,
                                        const std::string& top, const WalkRules& rules);

// Whether name is that of a version-control system's own folder (.git, .hg, ...).
[[nodiscard]] bool IsVersionControlFolder(std::string_view name);

} // namespace tarvel::files
