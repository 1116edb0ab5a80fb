#pragma once
// The real window of the main form on Windows: one system control per control of the form,
// placed from the layout table in twips at the screen's resolution, looking and ordered as the
// table says, and bound to the control models both ways (form_binding.h). A user's action
// becomes the model call it stands for; a model change repaints its control. The list's find
// messages are answered by the real list box, which holds the model's items in the model's order.
// No handler logic lives here.

#include "ui/form_binding.h"
#include "ui/frm_main.h"
#include "win32/gdi_object.h"
#include "win32/win32_desktop.h"
#include "win32/window_report.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvel::win32 {

class MainWindow final : private ui::ControlView {
public:
    MainWindow(ui::FrmMain& form, Win32Desktop& desktop, HINSTANCE instance, int dots_per_inch);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    [[nodiscard]] HWND hwnd() const { return window_; }
    // The control by its designer name, e.g. "List1"; null for an unknown name.
    [[nodiscard]] HWND control(std::string_view name) const;

    // Centres the window on the whole screen, as the form does once before it is first shown.
    void CentreOnScreen();
    // Shows the window with the focus on List1.
    void Show(int show_command);

private:
    static void RegisterWindowClass(HINSTANCE instance);
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    static LRESULT CALLBACK ListProc(HWND list, UINT message, WPARAM wparam, LPARAM lparam,
                                     UINT_PTR id, DWORD_PTR self);
    LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT HandleList(HWND list, UINT message, WPARAM wparam, LPARAM lparam);

    void BuildControls();
    void BindControls();
    void BindList();
    void ShowText(const ui::ControlLayout& control, const std::string& text) override;
    void ShowChecked(const ui::ControlLayout& control, bool checked) override;
    void ShowListChange() override;
    void OnCommand(int id, int code);
    LRESULT ColourStatic(HDC dc, HWND control);
    // After a handler returns: a close asked for during a run is carried out now.
    void CloseIfAsked();
    void ReportPlace();

    ui::FrmMain& form_;
    Win32Desktop& desktop_;
    int dots_per_inch_;
    HWND window_ = nullptr;
    HWND focus_ = nullptr; // the control to give the focus back to on activation
    Font regular_;
    Font bold_;
    std::map<std::string, HWND, std::less<>> controls_;
    std::map<int, std::function<void(int code)>> commands_;
    std::optional<ui::FormBinding> binding_;
    WindowReport report_;
};

} // namespace tarvel::win32
