// The record list item's painting.
#include "pages/recordlist/RecordItemDelegate.h"

#include "pages/recordlist/RecordListModel.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

namespace {

const QColor kSlateGrey(0x70, 0x80, 0x90);
const QColor kSeparator(0xE6, 0xE8, 0xEB);
const QColor kTagFill(0xEE, 0xF2, 0xF7);
const QColor kTagBorder(0xC5, 0xCE, 0xD9);
const QColor kTagText(0x3A, 0x4A, 0x5C);

} // namespace

// pictures_ keeps a reference to this list, not a copy, so the list passed in must outlive the
// delegate.
RecordItemDelegate::RecordItemDelegate(const QList<QIcon>& pictures, QObject* parent)
    : QStyledItemDelegate(parent), pictures_(pictures) {
    // The same fonts measure the title, the creation time and the tags in layout(), so what is
    // hit-tested matches what is painted.
    titleFont_ = QApplication::font();
    titleFont_.setPixelSize(14);
    detailFont_ = QApplication::font();
    detailFont_.setPixelSize(12);
    tagFont_ = QApplication::font();
    tagFont_.setPixelSize(12);
}

// RecordItemLayout calls this through a lambda once per non-empty tag to size each button.
qreal RecordItemDelegate::tagTextWidth(const QString& tag) const {
    return QFontMetricsF(tagFont_).horizontalAdvance(tag);
}

// The creation time is measured in detailFont_, so tag buttons stop left of it rather than
// covering it; multiSelect_ shifts everything right by the check box room.
RecordItemLayout RecordItemDelegate::layout(const QRect& rect, const QModelIndex& index) const {
    return RecordItemLayout(
        QRectF(rect), index.row(), index.data(RecordListModel::TagsRole).toString(), multiSelect_,
        [this](const QString& tag) { return tagTextWidth(tag); },
        QFontMetricsF(detailFont_).horizontalAdvance(index.data(RecordListModel::DetailRole).toString()));
}

// Every item is RecordItemLayout::kItemHeight (56) high; the width follows the view, or 200 when
// the view gives none.
QSize RecordItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(option.rect.width() > 0 ? option.rect.width() : 200, RecordItemLayout::kItemHeight);
}

// The layout is rebuilt from the same rect on every paint, so it never lags behind a resize or a
// change of multi-select mode.
void RecordItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const RecordItemLayout item = layout(option.rect, index);
    painter->save();
    // Clipping keeps tag buttons and long text inside this item's rect.
    painter->setClipRect(option.rect);
    painter->fillRect(option.rect, option.palette.base());
    painter->setPen(kSeparator);
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());

    if (multiSelect_) {
        QStyleOptionButton check;
        check.rect = item.check().toRect();
        // The tick comes from the model's CheckStateRole, which looks it up by record id.
        check.state = QStyle::State_Enabled |
                      (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, painter, widget);
    }

    // A negative index, or one past the end of pictures_, draws no picture.
    const int picture = index.data(RecordListModel::ImageIndexRole).toInt();
    if (picture >= 0 && picture < pictures_.size())
        pictures_[picture].paint(painter, item.picture().toRect());

    painter->setFont(titleFont_);
    painter->setPen(option.palette.color(QPalette::Text));
    const QString title = index.data(RecordListModel::TitleRole).toString();
    // Only the title is elided with an ellipsis to fit the text column.
    painter->drawText(item.text(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      QFontMetricsF(titleFont_).elidedText(title, Qt::ElideRight, item.text().width()));

    painter->setFont(detailFont_);
    painter->setPen(kSlateGrey);
    painter->drawText(item.detail(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      index.data(RecordListModel::DetailRole).toString());

    painter->setFont(tagFont_);
    painter->setRenderHint(QPainter::Antialiasing, true);
    for (const RecordItemLayout::TagButton& button : item.tagButtons()) {
        // The half-pixel inset puts the one-pixel border on pixel centres inside the button rect.
        const QRectF r = button.rect.adjusted(0.5, 0.5, -0.5, -0.5);
        painter->setPen(kTagBorder);
        painter->setBrush(kTagFill);
        painter->drawRoundedRect(r, 4, 4);
        painter->setPen(kTagText);
        painter->drawText(button.rect, Qt::AlignCenter | Qt::TextSingleLine, button.text);
    }
    // Restores the clip, font, pens, brush and antialiasing for whatever paints next.
    painter->restore();
}
