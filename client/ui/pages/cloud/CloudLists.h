// The lists of the cloud pages, bound to the cloud client's tables: the notebooks by name, and the comments
// with picture, text, time and author, the author in blue for the service's comments and in navy for the
// user's own. Everything the service sends is drawn, and shown as a tooltip, as plain text.
#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QIcon>
#include <QList>
#include <QStyledItemDelegate>

namespace mirrel {
class MemTable;
}

// Shows the rows of a table of the cloud client; reads everything again whenever the table changes.
class CloudTableModel : public QAbstractListModel {
    Q_OBJECT

  public:
    enum Role { DetailRole = Qt::UserRole + 1, AuthorRole, ImageIndexRole };

    // field: what a row shows as its text.
    CloudTableModel(mirrel::MemTable& table, QString field, QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    mirrel::MemTable& table_;
    QString field_;
};

// What an item of the comment list shows in its own colour: its author, blue for the service's comments
// (picture index 1 or more), else navy.
QColor ListViewCommentsUpdateObjects(int imageIndex);

// Paints a comment 60 high: its picture, its text, the time under it and the author at the right.
class CommentItemDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    CommentItemDelegate(QList<QIcon> images, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Items ask for no width of their own: each takes the list's width, which has room for the vertical
    // scroll bar, so the list never scrolls sideways.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The author's name as an item of width itemWidth shows it: whole, unless it is wider than a third of the
    // item.
    static QString shownAuthor(const QString& author, const QFont& font, int itemWidth);

  private:
    QList<QIcon> images_;
};
