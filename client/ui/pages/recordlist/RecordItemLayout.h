// Where the parts of one record list item lie and which part a point falls on: the picture, the title, the
// creation time, the tag buttons drawn from the item's right edge and, in multi-select mode, the check box.
// Plain arithmetic over rectangles, so that the delegate paints and hit-tests with the same numbers and a
// table test can state them without a widget.
//
// (1) An item is kItemHeight high. Its content starts kLeftSpace from the left (further by kCheckSpace in
//     multi-select mode, where the check box takes that room) and ends kRightSpace before the right edge.
// (2) Tag buttons are laid out from the content's right edge leftwards in the order of the record's comma
//     text, so the first tag is the rightmost; empty items of the comma text get no button. A button that
//     would cover the creation time (or, without one, reach left of the title's column) is left out, with
//     every one after it.
// (3) A point in the item falls on exactly one part: the check box first, then a tag button, the picture,
//     and anything else counts as the item's body.
#pragma once

#include <QList>
#include <QRectF>
#include <QString>

#include <functional>

class RecordItemLayout {
  public:
    static constexpr int kItemHeight = 56;
    static constexpr int kLeftSpace = 10;
    static constexpr int kRightSpace = 11;
    static constexpr int kCheckSpace = 30;
    static constexpr int kTextX = 50;
    static constexpr int kTextY = 4;
    static constexpr int kTextHeight = 31;
    static constexpr int kDetailY = 26;
    static constexpr int kDetailHeight = 26;
    static constexpr int kPictureX = 4;
    static constexpr int kPictureSize = 32;
    static constexpr int kFirstTagOffset = 45;
    static constexpr int kTagGap = 10;
    static constexpr int kTagHeight = 20;
    static constexpr int kTagBottom = 6;
    static constexpr int kTagPadding = 18;
    static constexpr int kDetailGap = 8;

    enum class Part { None, Check, Picture, TagButton, Body };

    struct TagButton {
        QString name; // "ItemTag_<item index>_<n>"
        QString text;
        QRectF rect;
    };

    struct Hit {
        Part part = Part::None;
        QString tag; // the tag button's text
    };

    // The width of a text as the list draws it.
    using TextWidth = std::function<qreal(const QString&)>;

    // Lays out the item with index itemIndex in rectangle item; tags is the record's comma text, width measures
    // a tag, and detailWidth is the width of the creation time as drawn.
    RecordItemLayout(const QRectF& item, int itemIndex, const QString& tags, bool multiSelect, const TextWidth& width,
                     qreal detailWidth = 0);

    // A tag button is as wide as its text plus the padding, to the nearest whole number (a half to even).
    static int tagButtonWidth(qreal textWidth);

    const QRectF& item() const { return item_; }
    const QRectF& check() const { return check_; }
    const QRectF& picture() const { return picture_; }
    const QRectF& text() const { return text_; }
    const QRectF& detail() const { return detail_; }
    const QList<TagButton>& tagButtons() const { return tags_; }

    Hit hitTest(const QPointF& point) const;

  private:
    QRectF item_;
    QRectF check_;
    QRectF picture_;
    QRectF text_;
    QRectF detail_;
    QList<TagButton> tags_;
};
