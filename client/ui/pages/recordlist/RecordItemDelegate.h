// Paints a record list item (check box in multi-select mode, picture, title, creation time, tag buttons) and
// answers which part of it a point falls on. Both go through RecordItemLayout with the delegate's fonts, so
// what is hit is what is drawn.
#pragma once

#include "pages/recordlist/RecordItemLayout.h"

#include <QFont>
#include <QIcon>
#include <QList>
#include <QStyledItemDelegate>

class RecordItemDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    // pictures: by the image index the store gives each record.
    RecordItemDelegate(const QList<QIcon>& pictures, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    void setMultiSelect(bool on) { multiSelect_ = on; }
    bool multiSelect() const { return multiSelect_; }

    // The layout of the item of index drawn in rect.
    RecordItemLayout layout(const QRect& rect, const QModelIndex& index) const;
    qreal tagTextWidth(const QString& tag) const;

    const QFont& titleFont() const { return titleFont_; }
    const QFont& detailFont() const { return detailFont_; }
    const QFont& tagFont() const { return tagFont_; }

  private:
    const QList<QIcon>& pictures_;
    QFont titleFont_;
    QFont detailFont_;
    QFont tagFont_;
    bool multiSelect_ = false;
};
