#pragma once
// The real window of the main form: one widget per control, placed from the form's layout table
// in twips at the screen's resolution, and bound to the control models both ways. A user's
// action becomes the model call it stands for; a model change repaints its widget. No handler
// logic lives here.

#include "qt/qt_desktop.h"
#include "ui/frm_main.h"
#include "ui/signal.h"

#include <QWidget>

#include <map>
#include <string>
#include <utility>
#include <vector>

class QCloseEvent;

namespace tarvel::qt {

class MainWindow final : public QWidget {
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
    void BindPushButton(const std::string& name, ui::PushCheckBox& model);
    void BindCaption(QWidget* widget, ui::Caption& model);
    void BindOption(const std::string& name, ui::OptionButton& model);
    void BindList();
    void SetTabOrder();
    void Watch(ui::Signal& signal, ui::Signal::Slot slot);
    // After a handler returns: a close asked for during a run is carried out now.
    void CloseIfAsked();

    ui::FrmMain& form_;
    QtDesktop& desktop_;
    double dots_per_inch_;
    std::map<std::string, QWidget*> controls_;
    std::vector<std::pair<ui::Signal*, ui::Signal::Id>> connections_;
};

} // namespace tarvel::qt
