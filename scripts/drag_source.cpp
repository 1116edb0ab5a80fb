// A drag source for scripts/e2e.sh, in place of a file manager: a small window titled
// "Drag Source" that drags the local paths named on its command line (as a text/uri-list,
// copy or move allowed, as a file manager offers them) once the mouse moves over it with the
// left button held. It says on standard output what the drag met, one line each, so that the
// script waits for states rather than for time:
//   started                 the drag is under way (the pointer is the drag's now)
//   action copy|move|none   the window under the pointer answered what it would take
//   finished copy|move|none the button was let go and the drop was made
// It keeps running after the last, as a file manager does: the window that took the drop reads
// the dragged paths from it then. The script ends it. Built by the script itself (g++ and Qt's
// pkg-config files).

#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include <cstdio>

namespace {

const char* ActionName(Qt::DropAction action) {
    switch (action) {
    case Qt::CopyAction:
        return "copy";
    case Qt::MoveAction:
        return "move";
    default:
        return "none";
    }
}

void Say(const char* what, const char* action = nullptr) {
    std::printf(action == nullptr ? "%s\n" : "%s %s\n", what, action);
    std::fflush(stdout);
}

class Source final : public QLabel {
public:
    explicit Source(QList<QUrl> urls) : QLabel(QStringLiteral("drag me")), urls_(std::move(urls)) {
        setWindowTitle(QStringLiteral("Drag Source"));
        setAlignment(Qt::AlignCenter);
        setFixedSize(160, 80);
    }

protected:
    void mouseMoveEvent(QMouseEvent* event) override {
        if (started_ || !event->buttons().testFlag(Qt::LeftButton)) {
            return;
        }
        started_ = true;
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setUrls(urls_);
        drag->setMimeData(data);
        QObject::connect(drag, &QDrag::actionChanged,
                         [](Qt::DropAction action) { Say("action", ActionName(action)); });
        Say("started");
        const Qt::DropAction done = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
        Say("finished", ActionName(done));
    }

private:
    QList<QUrl> urls_;
    bool started_ = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QList<QUrl> urls;
    for (int i = 1; i < argc; ++i) {
        urls.push_back(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i])));
    }
    Source source(urls);
    source.move(0, 0);
    source.show();
    return QApplication::exec();
}
