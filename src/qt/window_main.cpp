// tarvel-window: the window of tarvel, started by tarvel when it is run without a command.

#include "qt/run_window.h"

int main(int argc, char** argv) {
    return tarvel::qt::RunWindow(argc, argv);
}
