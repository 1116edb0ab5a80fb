#include "qt/qt_desktop.h"

#include "platform/time_of_day.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

namespace tarvel::qt {
namespace {

// Events wait at most this long while a run is busy; a hand-over in between costs a counter.
constexpr qint64 kEventInterval_ms = 4;
// The clock is read on every 16th hand-over: dos2unix hands over every 242 bytes.
constexpr std::uint32_t kClockEvery = 16;

constexpr std::uint32_t kBifBrowseIncludeFiles = 0x4000;

} // namespace

QtDesktop::QtDesktop() { since_events_.start(); }

void QtDesktop::ProcessPendingEvents() {
    if (++calls_ % kClockEvery != 1 && kClockEvery != 1) {
        return;
    }
    if (since_events_.elapsed() < kEventInterval_ms) {
        return;
    }
    QCoreApplication::processEvents();
    since_events_.restart();
}

void QtDesktop::MessageBox(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(platform::kApplicationTitle),
                    QString::fromLocal8Bit(text), QMessageBox::Ok, main_window_);
    box.exec();
    since_events_.restart();
}

std::optional<std::string> QtDesktop::ChooseFolder(const platform::FolderRequest& request) {
    QFileDialog dialog(main_window_, QString::fromLocal8Bit(request.title));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    if ((request.flags & kBifBrowseIncludeFiles) == 0) {
        dialog.setOption(QFileDialog::ShowDirsOnly);
    }
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    since_events_.restart();
    if (!chosen) {
        return std::nullopt;
    }
    return QFile::encodeName(dialog.selectedFiles().front()).toStdString();
}

std::string QtDesktop::TimeOfDay() { return platform::LocalTimeOfDay(); }

} // namespace tarvel::qt
