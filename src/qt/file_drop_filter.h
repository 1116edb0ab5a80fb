#pragma once
// Turns files dropped on a widget from a file manager (a text/uri-list of local files) into one
// call with their paths, in the file system's own bytes. A drag is taken only while accepts()
// says so and only when it carries a local file, and always as a copy: a file manager must never
// take the drop for a move and remove the files. Anything else dragged is refused.

#include <QDropEvent>
#include <QEvent>
#include <QFile>
#include <QMimeData>
#include <QObject>
#include <QUrl>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tarvel::qt {

class FileDropFilter final : public QObject {
public:
    using Accepts = std::function<bool()>;
    using Handler = std::function<void(const std::vector<std::string>& paths)>;

    FileDropFilter(Accepts accepts, Handler handler, QObject* parent)
        : QObject(parent), accepts_(std::move(accepts)), handler_(std::move(handler)) {}

    // The local files among the data's URLs, in order.
    static std::vector<std::string> LocalPaths(const QMimeData* data) {
        std::vector<std::string> paths;
        if (data == nullptr || !data->hasUrls()) {
            return paths;
        }
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile()) {
                paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
            }
        }
        return paths;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event); // a QDragEnterEvent is one too
            TakeAsCopy(*drag, !LocalPaths(drag->mimeData()).empty());
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const std::vector<std::string> paths = LocalPaths(drop->mimeData());
            if (TakeAsCopy(*drop, !paths.empty())) {
                handler_(paths);
            }
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    // Accepts the event as a copy when it has something to take, now is the time and the source
    // allows a copy; ignores it otherwise. Answers whether it accepted.
    bool TakeAsCopy(QDropEvent& event, bool has_files) {
        if (!has_files || !accepts_() || !event.possibleActions().testFlag(Qt::CopyAction)) {
            event.ignore();
            return false;
        }
        event.setDropAction(Qt::CopyAction);
        event.accept();
        return true;
    }

    Accepts accepts_;
    Handler handler_;
};

} // namespace tarvel::qt
