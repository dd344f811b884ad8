// Paints a row of the tag list: the tag's name on the left, the number of its records on the right.
#pragma once

#include <QStyledItemDelegate>

class TagItemDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    static constexpr int kItemHeight = 44;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
