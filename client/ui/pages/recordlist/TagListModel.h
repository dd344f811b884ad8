// The tag list as a list model over the store's tag table ClientDataSetTags: the name of each row and the
// number of records that carry it, read from the table whenever the view asks. It resets whenever the table
// tells of a change, as the record list model does.
#pragma once

#include <QAbstractListModel>

namespace mirrel {
class MemTable;
}

class TagListModel : public QAbstractListModel {
    Q_OBJECT

  public:
    enum Role {
        NameRole = Qt::DisplayRole,
        NumberRole = Qt::UserRole + 1,
        TagRole,
    };

    TagListModel(mirrel::MemTable& tags, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  private:
    void reset();

    mirrel::MemTable& tags_;
    int rows_ = 0;
    int name_, number_, tag_;
};
