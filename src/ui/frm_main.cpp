#include "ui/frm_main.h"

namespace tarvel::ui {

FrmMain::FrmMain(FormServices services) : services_(services) {
    OptionButton::Group({&Option1, &Option2});
    Check3.Click.Connect([this] { Check3_Click(); });
    // While a run is in progress a second click on "Start" starts nothing: the button stays
    // pressed until the run ends.
    Check3.SetUserClickFilter([this] { return !running_; });
}

} // namespace tarvel::ui
