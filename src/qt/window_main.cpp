// tarvel-window: the window of tarvel, started by tarvel when it is run without a command.

#include "files/file_size_limit.h"
#include "qt/run_window.h"

int main(int argc, char** argv) {
    tarvel::files::IgnoreFileSizeLimitSignal();
    return tarvel::qt::RunWindow(argc, argv);
}
