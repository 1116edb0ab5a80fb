// fix's converter on one file, outside the command line, as a run writes into its output folder:
// the folder held open, known to start empty, the file's copy made whole there. For bench/fix.sh
// where the tarvel at hand has no fix command, and to see the converter's own share of a run.
//
// Usage: fix_file_bench lf|crlf INPUT FOLDER

#include "convert/to_line_break.h"
#include "files/file_access.h"
#include "files/output_folder.h"
#include "files/system_calls.h"
#include "platform/unattended_desktop.h"

#include <cstdio>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    using namespace tarvel;
    if (argc != 4 || (std::string_view(argv[1]) != "lf" && std::string_view(argv[1]) != "crlf")) {
        std::fprintf(stderr, "usage: fix_file_bench lf|crlf INPUT FOLDER\n");
        return 2;
    }
    const convert::LineBreak target =
        std::string_view(argv[1]) == "lf" ? convert::LineBreak::kUnix : convert::LineBreak::kDos;
    const std::string input = argv[2];
    std::string folder_path = argv[3];
    if (!folder_path.ends_with('/')) {
        folder_path += '/';
    }
    files::PosixSystemCalls calls;
    files::FileAccess files(calls);
    platform::UnattendedDesktop desktop;
    files::Result<files::OutputFolder> folder = files.OpenFolder(folder_path);
    if (!folder) {
        std::fprintf(stderr, "%s\n", folder.error().Message().c_str());
        return 1;
    }
    folder.value().set_fresh(files.FolderIsEmpty(folder.value()));
    convert::ConvertServices services{
        .files = files, .desktop = desktop, .output_folder = &folder.value()};
    const std::size_t slash = input.rfind('/');
    const std::string name = slash == std::string::npos ? input : input.substr(slash + 1);
    const auto result = convert::ConvertToLineBreak(target, input, folder_path + name, services);
    if (!result) {
        std::fprintf(stderr, "%s\n", result.error().Message().c_str());
        return 1;
    }
    return 0;
}
