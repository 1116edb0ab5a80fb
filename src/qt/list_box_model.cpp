#include "qt/list_box_model.h"

namespace tarvel::qt {

QVariant ListBoxModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= list_.count() || role != Qt::DisplayRole) {
        return {};
    }
    return QString::fromLocal8Bit(list_.item(index.row()));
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
