/*
 * Turns a name in an open output folder into a full wide path, built on the place the folder's
 * handle reports, and gets rid of temporaries through their open handle or by that path.
 */
#include "files/windows/output_paths.h"

#include "files/output_folder.h"
#include "files/system_calls.h"
#include "files/windows/wide_text.h"

#include <windows.h>

namespace tarvel::files {

bool OutputPathIn(SystemCalls& calls, const OutputFolder& folder, const std::string& name,
                  std::wstring* api_path) {
    std::wstring folder_path;
    if (calls.FinalPath(folder.fd(), &folder_path) != 0) {
        return false;
    }
    if (!folder_path.ends_with(L'\\')) {
        folder_path += L'\\';
    }
    *api_path = folder_path + Widened(name);
    return true;
}

bool MarkForRemoval(SystemCalls& calls, int fd) {
    if (calls.SetDeleteOnClose(fd, true) == 0) {
        return true;
    }
    // Windows marks no read-only file: it loses the attribute first.
    return calls.SetAttributes(fd, FILE_ATTRIBUTE_NORMAL) == 0 &&
           calls.SetDeleteOnClose(fd, true) == 0;
}

// Best effort: without the folder's path nothing is removed, and a failed removal is not reported.
void RemoveTemporary(SystemCalls& calls, const OutputFolder& folder, const std::string& name) {
    std::wstring api_path;
    if (OutputPathIn(calls, folder, name, &api_path)) {
        (void)calls.RemoveFile(api_path);
    }
}

} // namespace tarvel::files
