#include "ui/frm_main.h"

#include "menus/list_menu.h"

namespace tarvel::ui {

FrmMain::FrmMain(FormServices services)
    : services_(services),
      list1_handle_(windows_.Register(List1, platform::WindowRegistry::Kind::kListBox)),
      menus_(services.desktop) {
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

void FrmMain::List1_MouseDown(std::int16_t button, std::int16_t /*shift*/, float /*x*/,
                              float /*y*/) {
    constexpr std::int16_t kRightButton = 2;
    if (button != kRightButton) {
        return;
    }
    OfferListMenu(std::nullopt);
}

void FrmMain::List1_MenuKey(platform::ScreenPoint at) {
    OfferListMenu(at);
}

void FrmMain::OfferListMenu(std::optional<platform::ScreenPoint> at) {
    // During a run the list is not offered for clearing: the run reads its entries.
    if (running_ || List1.count() <= 0) {
        return;
    }
    menus::ShowListMenu(
        menus_, hWnd(),
        [this] {
            List1.Clear();
            ShowInputCount();
        },
        at);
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
