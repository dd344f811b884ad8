// The record list as a list model: one row per visible row of the store's FDQueryHeaders, in its order and
// filter, read from the table whenever the view asks; nothing is copied. It also keeps the ticks of
// multi-select mode, by record id.
//
// (1) The table tells of every change of its rows, order or filter with layoutChanged (once, at the end, while
//     its bound controls are detached); the model then resets. The number of rows is the one taken at the
//     last reset, so the view never sees a count that no signal announced; a row the table no longer has
//     reads as empty until the reset.
// (2) A tick belongs to a record, not to a position: it stays with the record when the list is filtered,
//     sorted or searched, and goes when the record is deleted or the ticks are cleared.
#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QSet>

namespace mirrel {
class MemTable;
}

class RecordListModel : public QAbstractListModel {
    Q_OBJECT

  public:
    enum Role {
        TitleRole = Qt::DisplayRole,
        DetailRole = Qt::UserRole + 1, // created_at_str
        ImageIndexRole,
        TagsRole,
        UrlRole,
        PasswordChecksumRole,
        IdRole,
    };

    RecordListModel(mirrel::MemTable& headers, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The record id of a row; 0 when there is none.
    qint64 idAt(int row) const;

    bool isTicked(qint64 id) const { return ticked_.contains(id); }
    void setTicked(qint64 id, bool ticked);
    // Ticks or unticks every record the list shows now.
    void tickListed(bool ticked);
    void untick(const QList<qint64>& ids);
    void clearTicks();
    // The ids of the ticked records the list shows now, in list order.
    QList<qint64> tickedListedIds() const;

  private:
    void reset();
    int fieldOfRole(int role) const;

    mirrel::MemTable& headers_;
    int rows_ = 0;
    QSet<qint64> ticked_;
    int id_, title_, detail_, image_, tags_, url_, checksum_;
};
