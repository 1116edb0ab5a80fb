#include "qt/qt_desktop.h"

#include "platform/time_of_day.h"
#include "qt/message_dialog.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMenu>

#include <utility>

namespace tarvel::qt {
namespace {

constexpr std::uint32_t kBifBrowseIncludeFiles = 0x4000;
constexpr std::uint32_t kOfnAllowMultiSelect = 0x200;

// The chooser's patterns as Windows reads them: "*.*" is every file, names without a dot too,
// where Qt would match only names with one. Windows separates patterns with ';'.
QStringList WindowsPatterns(const std::string& pattern) {
    QStringList patterns;
    for (const QString& one :
         QString::fromLocal8Bit(pattern).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString trimmed = one.trimmed();
        patterns.push_back(trimmed == QStringLiteral("*.*") ? QStringLiteral("*") : trimmed);
    }
    return patterns;
}

// Gives the chooser's file models the patterns: the filter box keeps the description as given,
// whose bracket Qt would read as the patterns.
void ApplyPatterns(QFileDialog& dialog, const QStringList& patterns) {
    for (QFileSystemModel* model : dialog.findChildren<QFileSystemModel*>()) {
        model->setNameFilters(patterns);
    }
}

} // namespace

QtDesktop::QtDesktop(Clock clock) : throttle_(std::move(clock)) {
    EventsProcessedNow();
}

void QtDesktop::ProcessPendingEvents() {
    if (throttle_.HandOverDue()) {
        ProcessEvents();
    }
}

void QtDesktop::KeepResponsive() {
    if (throttle_.Due()) {
        ProcessEvents();
    }
}

void QtDesktop::ProcessEvents() {
    QCoreApplication::processEvents();
    EventsProcessedNow();
}

bool QtDesktop::Post(std::function<void()> task) {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
        return false;
    }
    // Queued, the call waits in the application's event queue as a posted event and runs on the
    // loop's thread; one posted while the loop sends posted events waits for its next turn.
    QMetaObject::invokeMethod(application, std::move(task), Qt::QueuedConnection);
    return true;
}

void QtDesktop::MessageBox(const platform::Message& message) {
    MessageDialog box(message, main_window_);
    box.exec();
    EventsProcessedNow();
}

std::optional<std::string> QtDesktop::ChooseFolder(const platform::FolderRequest& request) {
    QFileDialog dialog(main_window_, QString::fromLocal8Bit(request.title));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    if ((request.flags & kBifBrowseIncludeFiles) == 0) {
        dialog.setOption(QFileDialog::ShowDirsOnly);
    }
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    EventsProcessedNow();
    if (!chosen) {
        return std::nullopt;
    }
    return QFile::encodeName(dialog.selectedFiles().front()).toStdString();
}

std::optional<platform::ChosenFiles>
QtDesktop::ChooseFiles(const platform::OpenFilesRequest& request) {
    QFileDialog dialog(main_window_, QString::fromLocal8Bit(request.title),
                       QString::fromLocal8Bit(request.initial_folder));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const bool several = (request.flags & kOfnAllowMultiSelect) != 0;
    dialog.setFileMode(several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    // A description that names its pattern in brackets already is shown as it is.
    const std::string pattern = "(" + request.filter_pattern + ")";
    const std::string filter = request.filter_description.ends_with(pattern)
                                   ? request.filter_description
                                   : request.filter_description + " " + pattern;
    dialog.setNameFilter(QString::fromLocal8Bit(filter));
    const QStringList patterns = WindowsPatterns(request.filter_pattern);
    ApplyPatterns(dialog, patterns);
    // Choosing the filter again would give the models Qt's reading of it.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog, patterns] { ApplyPatterns(dialog, patterns); });
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    EventsProcessedNow();
    if (!chosen) {
        return std::nullopt;
    }
    // The chooser lists files of one folder; each path is split into that folder and its name.
    platform::ChosenFiles files;
    for (const QString& path : dialog.selectedFiles()) {
        const QFileInfo info(path);
        if (files.names.empty()) {
            files.folder = QFile::encodeName(info.absolutePath()).toStdString();
        }
        files.names.push_back(QFile::encodeName(info.fileName()).toStdString());
    }
    return files;
}

std::uint32_t QtDesktop::ShowPopupMenu(const platform::PopupMenuRequest& request) {
    QMenu menu(main_window_);
    for (const platform::PopupMenuItem& item : request.items) {
        if (item.separator) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(QString::fromLocal8Bit(item.text));
        action->setData(QVariant::fromValue(item.id));
        action->setEnabled(!item.grayed && !item.disabled);
        if (item.checked || item.radio) {
            action->setCheckable(true);
            action->setChecked(true);
            if (item.radio) {
                // An exclusive group of one draws the radio mark.
                auto* group = new QActionGroup(&menu);
                group->setExclusive(true);
                group->addAction(action);
            }
        }
        if (item.is_default) {
            menu.setDefaultAction(action);
            QFont bold = action->font();
            bold.setBold(true);
            action->setFont(bold);
        }
    }
    const QAction* chosen = menu.exec(QPoint(request.x, request.y));
    EventsProcessedNow();
    return chosen != nullptr ? chosen->data().value<std::uint32_t>() : 0;
}

platform::ScreenPoint QtDesktop::CursorPosition() {
    const QPoint at = QCursor::pos();
    return platform::ScreenPoint{at.x(), at.y()};
}

std::string QtDesktop::TimeOfDay() {
    return platform::LocalTimeOfDay();
}

} // namespace tarvel::qt
