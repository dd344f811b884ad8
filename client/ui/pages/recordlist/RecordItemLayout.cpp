// The record list item's geometry and hit test.
#include "pages/recordlist/RecordItemLayout.h"

#include "text/CommaText.h"
#include "widgets/UiMath.h"

RecordItemLayout::RecordItemLayout(const QRectF& item, int itemIndex, const QString& tags, bool multiSelect,
                                   const TextWidth& width, qreal detailWidth)
    : item_(item) {
    const qreal left = item.left() + kLeftSpace + (multiSelect ? kCheckSpace : 0);
    const qreal right = item.right() - kRightSpace;
    const qreal top = item.top();
    if (multiSelect)
        check_ = QRectF(item.left() + kLeftSpace + 5, top + (kItemHeight - 20) / 2.0, 20, 20);
    picture_ = QRectF(left + kPictureX, top + (kItemHeight - kPictureSize) / 2.0, kPictureSize, kPictureSize);
    const qreal textWidth = qMax<qreal>(0, right - left - kTextX);
    text_ = QRectF(left + kTextX, top + kTextY, textWidth, kTextHeight);
    detail_ = QRectF(left + kTextX, top + kDetailY, textWidth, kDetailHeight);

    if (tags.isEmpty())
        return;
    const qreal leftmost = text_.left() + (detailWidth > 0 ? detailWidth + kDetailGap : 0);
    const QStringList items = mirrel::splitCommaText(tags);
    // The numbering of the buttons starts at the number of items, as the list has always named them.
    qsizetype n = items.size();
    qreal x = kFirstTagOffset;
    for (const QString& tag : items) {
        if (tag.isEmpty())
            continue;
        const int w = tagButtonWidth(width(tag));
        const QRectF rect(right - x - w, top + kItemHeight - kTagBottom - kTagHeight, w, kTagHeight);
        // The buttons that no longer fit beside the creation time are left out; the record page shows every tag.
        if (rect.left() < leftmost)
            break;
        tags_.append(TagButton{QStringLiteral("ItemTag_%1_%2").arg(itemIndex).arg(n), tag, rect});
        x += w + kTagGap;
        ++n;
    }
}

int RecordItemLayout::tagButtonWidth(qreal textWidth) {
    return int(RoundHalfEven(textWidth + kTagPadding));
}

RecordItemLayout::Hit RecordItemLayout::hitTest(const QPointF& point) const {
    // QRectF::contains takes the right and bottom edges in; a point on the edge belongs to the next item.
    const auto inside = [&point](const QRectF& r) {
        return point.x() >= r.left() && point.x() < r.right() && point.y() >= r.top() && point.y() < r.bottom();
    };
    if (!inside(item_))
        return {};
    if (!check_.isNull() && inside(check_))
        return {Part::Check, QString()};
    for (const TagButton& button : tags_)
        if (inside(button.rect))
            return {Part::TagButton, button.text};
    if (inside(picture_))
        return {Part::Picture, QString()};
    return {Part::Body, QString()};
}
