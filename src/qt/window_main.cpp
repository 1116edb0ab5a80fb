// tarvel-window: the window of tarvel, started by tarvel when it is run without a command.

#include "app/ignored_signals.h"
#include "qt/run_window.h"

int main(int argc, char** argv) {
    tarvel::app::IgnoreFileSizeLimitSignal();
    return tarvel::qt::RunWindow(argc, argv);
}
