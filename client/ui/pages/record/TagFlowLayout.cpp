// The tag strip's right-to-left flow.
#include "pages/record/TagFlowLayout.h"

#include <QWidget>

#include <algorithm>

TagFlowLayout::TagFlowLayout(QWidget* parent) : QLayout(parent) {
    // Spacing is zeroed because arrange() and sizeHint() separate chips only by kChipMargins and
    // never read spacing().
    setSpacing(0);
}

TagFlowLayout::~TagFlowLayout() {
    // takeAt() removes the item from items_ and returns nullptr once the list is empty, so this
    // loop deletes every item the layout still holds.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

std::vector<QRect> TagFlowLayout::arrange(const std::vector<QSize>& sizes, const QRect& area) {
    const QMargins m = kChipMargins;
    std::vector<QRect> placed;
    placed.reserve(sizes.size());
    // QRect::right() is left + width - 1, so the edge starts one past it. For an area at x 0 and
    // 100 wide, right is 100.
    int right = area.right() + 1;
    int top = area.top();
    int lineHeight = 0;
    bool lineEmpty = true;
    for (const QSize& size : sizes) {
        const int outerWidth = size.width() + m.left() + m.right();
        const int outerHeight = size.height() + m.top() + m.bottom();
        // A chip that does not fit goes to the next line, unless it would stand alone there too.
        if (!lineEmpty && right - outerWidth < area.left()) {
            right = area.right() + 1;
            // The next line starts under the tallest chip of the line just ended, margins
            // included.
            top += lineHeight;
            lineHeight = 0;
            lineEmpty = true;
        }
        // With right 100 and a chip 20 wide, x is 100 - 6 - 20 = 74: the chip covers 74 to 93, and
        // its right margin reaches 99.
        placed.emplace_back(QPoint(right - m.right() - size.width(), top + m.top()), size);
        right -= outerWidth;
        lineHeight = std::max(lineHeight, outerHeight);
        lineEmpty = false;
    }
    return placed;
}

void TagFlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

int TagFlowLayout::count() const {
    return int(items_.size());
}

QLayoutItem* TagFlowLayout::itemAt(int index) const {
    // The range check returns nullptr outside 0..count()-1, which the destructor's loop relies on
    // to stop.
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* TagFlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

QSize TagFlowLayout::sizeHint() const {
    const QMargins m = kChipMargins;
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : items_) {
        const QSize s = item->sizeHint();
        width += s.width() + m.left() + m.right();
        // The hint puts every chip on one line: the widths add up and the tallest chip sets the
        // height.
        height = std::max(height, s.height() + m.top() + m.bottom());
    }
    const QMargins own = contentsMargins();
    return QSize(width + own.left() + own.right(), height + own.top() + own.bottom());
}

QSize TagFlowLayout::minimumSize() const {
    // The strip may shrink to nothing: chips that do not fit are cut off rather than widen the header.
    const QMargins own = contentsMargins();
    return QSize(own.left() + own.right(), own.top() + own.bottom());
}

Qt::Orientations TagFlowLayout::expandingDirections() const {
    return {};
}

void TagFlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    std::vector<QSize> sizes;
    std::vector<QLayoutItem*> shown;
    for (QLayoutItem* item : items_) {
        // Hidden items take no place. sizes and shown are filled together, so placed[i] belongs to
        // shown[i].
        if (item->isEmpty())
            continue;
        sizes.push_back(item->sizeHint());
        shown.push_back(item);
    }
    // contentsRect() leaves out the layout's own contents margins, so chips stay inside them.
    const std::vector<QRect> placed = arrange(sizes, contentsRect());
    for (std::size_t i = 0; i < shown.size(); ++i)
        shown[i]->setGeometry(placed[i]);
}
