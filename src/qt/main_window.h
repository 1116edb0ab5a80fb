#pragma once
// The real window of the main form: one widget per control, placed from the form's layout table
// in twips at the screen's resolution, looking and ordered as the table says, and bound to the
// control models both ways (form_binding.h). A user's action becomes the model call it stands
// for; a model change repaints its widget. No handler logic lives here.

#include "qt/qt_desktop.h"
#include "ui/form_binding.h"
#include "ui/frm_main.h"

#include <QWidget>

#include <map>
#include <optional>
#include <string>

class QCloseEvent;

namespace tarvel::qt {

class ListBoxModel;

class MainWindow final : public QWidget, private ui::ControlView {
public:
    // dots_per_inch: the screen's logical resolution, which places and sizes scale with.
    MainWindow(ui::FrmMain& form, QtDesktop& desktop, double dots_per_inch);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // The widget of a control by its designer name, e.g. "List1"; null for an unknown name.
    [[nodiscard]] QWidget* control(const std::string& name) const;

    // Centres the window on the whole screen, as the form does once before it is first shown.
    void CentreOnScreen();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    // Names for a screen reader where a caption does not say what a control does.
    void NameControls();
    void BindControls();
    void BindList();
    void SetTabOrder();
    void ShowText(const ui::ControlLayout& layout, const std::string& text) override;
    void ShowChecked(const ui::ControlLayout& layout, bool checked) override;
    void ShowListChange() override;
    // After a handler returns: a close asked for during a run is carried out now.
    void CloseIfAsked();

    ui::FrmMain& form_;
    QtDesktop& desktop_;
    double dots_per_inch_;
    std::map<std::string, QWidget*> controls_;
    ListBoxModel* list_model_ = nullptr;
    std::optional<ui::FormBinding> binding_;
};

} // namespace tarvel::qt
