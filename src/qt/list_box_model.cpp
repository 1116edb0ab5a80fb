#include "qt/list_box_model.h"

#include "ui/input_entry.h"

namespace tarvel::qt {

QVariant ListBoxModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= list_.count()) {
        return {};
    }
    const std::string& item = list_.item(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromLocal8Bit(item);
    case Qt::ToolTipRole:
    case Qt::AccessibleTextRole: {
        // The entry shows the name at its left and the path only far to its right, beyond the
        // list's edge: the tooltip shows the path whole, and a screen reader hears the name
        // and the path without the 40 spaces between them.
        const auto parts = ui::SplitInputEntry(item);
        if (!parts) {
            return QString::fromLocal8Bit(item);
        }
        if (role == Qt::ToolTipRole) {
            return QString::fromLocal8Bit(parts->path);
        }
        return QString::fromLocal8Bit(parts->name + ", " + parts->path);
    }
    default:
        return {};
    }
}

void ListBoxModel::Follow() {
    const ui::ListBox::Change change = list_.last_change();
    if (change.kind == ui::ListBox::Change::Kind::kInserted && rows_ + 1 == list_.count()) {
        const int row = static_cast<int>(change.index);
        beginInsertRows(QModelIndex(), row, row);
        rows_ = list_.count();
        endInsertRows();
        return;
    }
    beginResetModel();
    rows_ = list_.count();
    endResetModel();
}

} // namespace tarvel::qt
