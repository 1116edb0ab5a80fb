#include "ui/frm_main.h"

namespace tarvel::ui {

FrmMain::FrmMain(FormServices services)
    : services_(services),
      list1_handle_(windows_.Register(List1, platform::WindowRegistry::Kind::kListBox)) {
    OptionButton::Group({&Option1, &Option2});
    Check1.Click.Connect([this] { Check1_Click(); });
    Check2.Click.Connect([this] { Check2_Click(); });
    Check3.Click.Connect([this] { Check3_Click(); });
    // While a run is in progress a second click on "Start" starts nothing: the button stays
    // pressed until the run ends.
    Check3.SetUserClickFilter([this] { return !running_; });
}

FrmMain::~FrmMain() {
    windows_.Unregister(list1_handle_);
}

void FrmMain::Check2_Click() {
    if (!Check2.checked()) {
        return;
    }
    // Any location may be chosen; only folders are listed. The path goes into the box exactly
    // as it comes: the run adds a separator when it needs one.
    const std::string path =
        dialogs::BrowseForFolder(hWnd(), "Select a Folder...", true, false, services_.dialogs);
    if (!path.empty()) {
        Text1.SetText(path);
    }
    Check2.SetChecked(false);
}

} // namespace tarvel::ui
