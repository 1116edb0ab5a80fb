#pragma once
// Turns the Menu key, and Shift+F10, on a list view into a call with the place of the view's
// current item on the screen (the first row's when none is current, the view's corner when it
// has no rows), where a menu for it opens. The key goes no further.

#include <QAbstractItemView>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>

#include <functional>

namespace tarvel::qt {

class MenuKeyFilter final : public QObject {
public:
    using Handler = std::function<void(QPoint at)>;

    MenuKeyFilter(QAbstractItemView* view, Handler handler)
        : QObject(view), view_(view), handler_(std::move(handler)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !IsMenuKey(*static_cast<QKeyEvent*>(event))) {
            return QObject::eventFilter(watched, event);
        }
        handler_(ItemPlace());
        return true;
    }

private:
    static bool IsMenuKey(const QKeyEvent& key) {
        return key.key() == Qt::Key_Menu ||
               (key.key() == Qt::Key_F10 && key.modifiers() == Qt::ShiftModifier);
    }

    // The left of the current item's row, halfway down it.
    [[nodiscard]] QPoint ItemPlace() const {
        QModelIndex item = view_->currentIndex();
        if (!item.isValid() && view_->model() != nullptr && view_->model()->rowCount() > 0) {
            item = view_->model()->index(0, 0);
        }
        if (!item.isValid()) {
            return view_->viewport()->mapToGlobal(QPoint(0, 0));
        }
        view_->scrollTo(item);
        const QRect row = view_->visualRect(item);
        return view_->viewport()->mapToGlobal(QPoint(row.left(), row.center().y()));
    }

    QAbstractItemView* view_;
    Handler handler_;
};

} // namespace tarvel::qt
