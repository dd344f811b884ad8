// The table model of the cloud lists and the comment painting.
#include "pages/cloud/CloudLists.h"

#include "table/MemTable.h"
#include "widgets/DesignKit.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>

// Holds a reference to the table, so the table must outlive the model.
CloudTableModel::CloudTableModel(mirrel::MemTable& table, QString field, QObject* parent)
    : QAbstractListModel(parent), table_(table), field_(std::move(field)) {
    // The tables say only that they changed, after the fact: the view reads them again.
    const auto reread = [this] {
        // A reset with nothing in between makes views drop their rows, selection and current item
        // and ask for everything again. Finer change signals cannot be used, since the table
        // reports only that it changed.
        beginResetModel();
        endResetModel();
    };
    connect(&table_, &mirrel::MemTable::layoutChanged, this, reread);
    connect(&table_, &mirrel::MemTable::stateChanged, this, reread);
}

int CloudTableModel::rowCount(const QModelIndex& parent) const {
    // The list is flat, so a valid parent has no children. An inactive table shows no rows.
    return parent.isValid() || !table_.isActive() ? 0 : table_.recordCount();
}

QVariant CloudTableModel::data(const QModelIndex& index, int role) const {
    // Checking against rowCount() also rejects every row while the table is inactive.
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    const mirrel::MemRow row = table_.row(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.text(field_);
    case Qt::ToolTipRole:
        return design::plainToolTip(row.text(field_));
    case DetailRole:
        // Each optional field gives an empty text or picture 0 when the table lacks it, so the
        // same model serves tables that hold only a name.
        return table_.hasField(u"created_at_str") ? row.text(u"created_at_str") : QString();
    case AuthorRole:
        return table_.hasField(u"author") ? row.text(u"author") : QString();
    case ImageIndexRole:
        return table_.hasField(u"type") ? int(row.integer(u"type")) : 0;
    default:
        return QVariant();
    }
}

QColor ListViewCommentsUpdateObjects(int imageIndex) {
    // Index 1 or more gives blue (29 79 FF); 0 and any negative index give navy (00 00 80).
    return imageIndex >= 1 ? QColor(0x29, 0x79, 0xFF) : QColor(0x00, 0x00, 0x80);
}

CommentItemDelegate::CommentItemDelegate(QList<QIcon> images, QObject* parent)
    : QStyledItemDelegate(parent), images_(std::move(images)) {}

namespace {

// The item's margins, and the picture's column with its gap.
constexpr int kItemMargin = 6;
// The text starts 40 pixels right of the margin, leaving room for the 32-pixel picture and a gap.
constexpr int kPictureColumn = 40;
constexpr int kAuthorGap = 8;

int authorRoom(int itemWidth) {
    // Example: width 300 gives (300 − 12) / 3 − 2 = 94. Width 10 gives (−2)/3 = 0, then −2, so the
    // max clamps it to 0.
    return std::max(0, (itemWidth - 2 * kItemMargin) / 3 - 2);
}

} // namespace

QSize CommentItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // Width 0 lets the list give each item its own width; the height is always 60.
    return QSize(0, 60);
}

QString CommentItemDelegate::shownAuthor(const QString& author, const QFont& font, int itemWidth) {
    // A name wider than authorRoom loses its end behind an ellipsis.
    return QFontMetrics(font).elidedText(author, Qt::ElideRight, authorRoom(itemWidth));
}

void CommentItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Text and icon are cleared before the style draws the item, so the style paints only the
    // background and selection; the parts below are painted by hand.
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    base.text.clear();
    base.icon = QIcon();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &base, painter, widget);

    // r is the item less 6 pixels at each side and 4 at top and bottom.
    const QRect r = option.rect.adjusted(kItemMargin, 4, -kItemMargin, -4);
    const int imageIndex = index.data(CloudTableModel::ImageIndexRole).toInt();
    // An index outside the picture list draws no picture. The 32-pixel picture is centred: for a
    // 60-high item, r is 52 high, so it starts (52 − 32) / 2 = 10 below r's top.
    if (imageIndex >= 0 && imageIndex < images_.size())
        images_[imageIndex].paint(painter, QRect(r.left(), r.top() + (r.height() - 32) / 2, 32, 32));

    painter->save();
    const QFontMetrics metrics(option.font);
    const QString author =
        shownAuthor(index.data(CloudTableModel::AuthorRole).toString(), option.font, option.rect.width());
    // The author box is as wide as the shown name plus 2, at the right edge of r.
    const int authorWidth = metrics.horizontalAdvance(author) + 2;
    const QRect authorRect(r.right() - authorWidth, r.top(), authorWidth, r.height());
    // The text runs from the picture column to 8 pixels short of the author and leaves the bottom
    // 16 pixels of r for the time.
    const QRect textRect(r.left() + kPictureColumn, r.top(), r.width() - kPictureColumn - authorWidth - kAuthorGap,
                         r.height() - 16);
    const QRect detailRect(textRect.left(), r.bottom() - 14, textRect.width(), 16);

    painter->setPen(option.palette.color(QPalette::Text));
    // simplified turns line breaks into spaces so the text wraps only by width. The text is elided
    // to about twice the box width, less one average character, so it fills at most about two
    // wrapped lines.
    const QString text = metrics.elidedText(index.data(Qt::DisplayRole).toString().simplified(), Qt::ElideRight,
                                            textRect.width() * 2 - metrics.averageCharWidth());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    QFont small = option.font;
    // The time line is drawn at 85% size in the placeholder colour.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    painter->setFont(small);
    painter->setPen(option.palette.color(QPalette::PlaceholderText));
    painter->drawText(detailRect, Qt::AlignLeft | Qt::AlignVCenter, index.data(CloudTableModel::DetailRole).toString());
    painter->setFont(option.font);
    // The author's colour comes from the picture index, then save/restore returns the painter to
    // its state before this item.
    painter->setPen(ListViewCommentsUpdateObjects(imageIndex));
    painter->drawText(authorRect, Qt::AlignRight | Qt::AlignVCenter, author);
    painter->restore();
}
