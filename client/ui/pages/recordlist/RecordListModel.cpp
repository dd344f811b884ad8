// The record list model.
#include "pages/recordlist/RecordListModel.h"

#include "table/MemTable.h"

// Field positions are resolved once here and reused by every data() call; rows_ starts at the
// table's current count.
RecordListModel::RecordListModel(mirrel::MemTable& headers, QObject* parent)
    : QAbstractListModel(parent), headers_(headers), rows_(headers.recordCount()), id_(headers.requireField(u"id")),
      title_(headers.requireField(u"title")), detail_(headers.requireField(u"created_at_str")),
      image_(headers.requireField(u"image_index")), tags_(headers.requireField(u"tags")),
      url_(headers.requireField(u"url")), checksum_(headers.requireField(u"password_checksum")) {
    // Only layoutChanged triggers a reset.
    connect(&headers_, &mirrel::MemTable::layoutChanged, this, &RecordListModel::reset);
}

void RecordListModel::reset() {
    beginResetModel();
    rows_ = headers_.recordCount();
    endResetModel();
}

int RecordListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: valid parents have no children.
    return parent.isValid() ? 0 : rows_;
}

// Unknown roles give -1, which data() turns into an empty QVariant.
int RecordListModel::fieldOfRole(int role) const {
    switch (role) {
    case TitleRole:
        return title_;
    case DetailRole:
        return detail_;
    case ImageIndexRole:
        return image_;
    case TagsRole:
        return tags_;
    case UrlRole:
        return url_;
    case PasswordChecksumRole:
        return checksum_;
    case IdRole:
        return id_;
    default:
        return -1;
    }
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const {
    const int row = index.row();
    // The row is checked against both the count at the last reset and the table's current count,
    // so a row the table dropped before its layoutChanged reads as empty.
    if (!index.isValid() || row < 0 || row >= rows_ || row >= headers_.recordCount())
        return QVariant();
    if (role == Qt::CheckStateRole)
        return isTicked(headers_.row(row).integer(id_)) ? Qt::Checked : Qt::Unchecked;
    const int field = fieldOfRole(role);
    return field < 0 ? QVariant() : headers_.row(row).value(field);
}

qint64 RecordListModel::idAt(int row) const {
    if (row < 0 || row >= rows_ || row >= headers_.recordCount())
        return 0;
    return headers_.row(row).integer(id_);
}

void RecordListModel::setTicked(qint64 id, bool ticked) {
    // An unchanged tick returns early and emits no repaint.
    if (ticked == isTicked(id))
        return;
    if (ticked)
        ticked_.insert(id);
    else
        ticked_.remove(id);
    // The row is found only to repaint it; the tick itself does not depend on where the record is.
    for (int row = 0; row < rows_ && row < headers_.recordCount(); ++row) {
        if (headers_.row(row).integer(id_) == id) {
            emit dataChanged(index(row), index(row), {Qt::CheckStateRole});
            break;
        }
    }
}

void RecordListModel::tickListed(bool ticked) {
    // The smaller of the two counts keeps the loop inside both the view's rows and the table.
    const int rows = qMin(rows_, headers_.recordCount());
    for (int row = 0; row < rows; ++row) {
        const qint64 id = headers_.row(row).integer(id_);
        if (ticked)
            ticked_.insert(id);
        else
            ticked_.remove(id);
    }
    if (rows > 0)
        emit dataChanged(index(0), index(rows - 1), {Qt::CheckStateRole});
}

// Removes ticks without emitting dataChanged.
void RecordListModel::untick(const QList<qint64>& ids) {
    for (const qint64 id : ids)
        ticked_.remove(id);
}

void RecordListModel::clearTicks() {
    ticked_.clear();
    if (rows_ > 0)
        emit dataChanged(index(0), index(rows_ - 1), {Qt::CheckStateRole});
}

// Walks the table's current rows, so ticked records that are not listed now are kept in ticked_
// but left out of the result.
QList<qint64> RecordListModel::tickedListedIds() const {
    QList<qint64> ids;
    if (ticked_.isEmpty())
        return ids;
    const int rows = headers_.recordCount();
    for (int row = 0; row < rows; ++row) {
        const qint64 id = headers_.row(row).integer(id_);
        if (ticked_.contains(id))
            ids.append(id);
    }
    return ids;
}
