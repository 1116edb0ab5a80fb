#pragma once
// The list box model as a Qt item model, so that a list view shows its items without a copy of
// its own: each added item is one row inserted, a cleared list is a reset. Read-only. An item's
// tooltip is its entry's full path.

#include "ui/list_box.h"

#include <QAbstractListModel>

namespace tarvel::qt {

class ListBoxModel final : public QAbstractListModel {
public:
    explicit ListBoxModel(const ui::ListBox& list, QObject* parent = nullptr)
        : QAbstractListModel(parent), list_(list), rows_(list.count()) {}

    [[nodiscard]] int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_);
    }
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

    // Follows the list's last change.
    void Follow();

private:
    const ui::ListBox& list_;
    std::int64_t rows_; // the rows the view knows of
};

} // namespace tarvel::qt
