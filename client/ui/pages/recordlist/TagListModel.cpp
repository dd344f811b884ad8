// The tag list model.
#include "pages/recordlist/TagListModel.h"

#include "table/MemTable.h"

// The three field indexes are looked up once here and reused by every data() call; rows_ starts
// from the table's count at construction.
TagListModel::TagListModel(mirrel::MemTable& tags, QObject* parent)
    : QAbstractListModel(parent), tags_(tags), rows_(tags.recordCount()), name_(tags.requireField(u"name")),
      number_(tags.requireField(u"number")), tag_(tags.requireField(u"tag")) {
    // Each layoutChanged from the table resets the model, so views drop their rows and ask
    // rowCount and data again.
    connect(&tags_, &mirrel::MemTable::layoutChanged, this, &TagListModel::reset);
}

void TagListModel::reset() {
    beginResetModel();
    // rows_ is only reloaded between begin and end, so views never see a count that differs from
    // what they were told.
    rows_ = tags_.recordCount();
    endResetModel();
}

int TagListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

QVariant TagListModel::data(const QModelIndex& index, int role) const {
    const int row = index.row();
    // Checking the table's live count as well as rows_ makes a row asked for before a pending
    // reset return an empty QVariant, not a read past the table.
    if (!index.isValid() || row < 0 || row >= rows_ || row >= tags_.recordCount())
        return QVariant();
    switch (role) {
    case NameRole:
        return tags_.row(row).value(name_);
    case NumberRole:
        return tags_.row(row).value(number_);
    case TagRole:
        return tags_.row(row).value(tag_);
    default:
        return QVariant();
    }
}
