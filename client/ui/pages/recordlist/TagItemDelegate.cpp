// The tag list row's painting.
#include "pages/recordlist/TagItemDelegate.h"

#include "pages/recordlist/TagListModel.h"

#include <QFontMetrics>
#include <QPainter>

QSize TagItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(option.rect.width() > 0 ? option.rect.width() : 200, kItemHeight);
}

void TagItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    painter->save();
    painter->fillRect(option.rect, option.palette.base());
    painter->setPen(QColor(0xE6, 0xE8, 0xEB));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    // Leaves a 16-pixel margin on both sides.
    const QRect text = option.rect.adjusted(16, 0, -16, 0);
    const QString number = index.data(TagListModel::NumberRole).toString();
    // The number's width plus a 12-pixel gap is kept free on the right, so a long name is elided
    // before it reaches the number.
    const int numberWidth = option.fontMetrics.horizontalAdvance(number) + 12;
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(text.adjusted(0, 0, -numberWidth, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      option.fontMetrics.elidedText(index.data(TagListModel::NameRole).toString(), Qt::ElideRight,
                                                    text.width() - numberWidth));
    painter->setPen(QColor(0x70, 0x80, 0x90));
    // The number is right-aligned in the full text rect, inside the space the name left free.
    painter->drawText(text, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, number);
    painter->restore();
}
