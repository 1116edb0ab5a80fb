#include "ui/frm_main.h"

#include "files/file_access.h"
#include "menus/list_menu.h"
#include "ui/folder_drop.h"
#include "ui/folder_entries.h"

namespace tarvel::ui {
namespace {

// How a dropped folder is walked.
FolderDrop::Lister FolderLister(files::FileAccess& files) {
    return [&calls = files.calls()](const std::string& folder, const std::string& output_folder,
                                    const std::function<bool()>& stopped) {
        return ListDroppedFolder(calls, folder, output_folder, stopped);
    };
}

} // namespace

FrmMain::FrmMain(FormServices services)
    : services_(services),
      list1_handle_(windows_.Register(List1, platform::WindowRegistry::Kind::kListBox)),
      menus_(services.desktop),
      folder_drop_(std::make_unique<FolderDrop>(
          services.desktop, FolderLister(services.files),
          [this](const std::string& parent, const std::vector<std::string>& files,
                 std::vector<EntryFailure> failures) {
              TakeFolderEntries(parent, files, std::move(failures));
          })) {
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

bool FrmMain::adding_folders() const {
    return folder_drop_->busy();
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
            // What dropped folders still had to add goes too, and so does what their walks
            // found for the next run.
            folder_drop_->Cancel();
            next_run_seed_ = RunReport{};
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
