// The layout of the tag strip: chips flow from the right edge to the left, the first chip rightmost; a chip
// that does not fit on the line starts the next line, and every line is justified to the right. Each chip
// keeps a margin around it. The arithmetic is a plain function, arrange(), so that it can be checked without
// widgets.
#pragma once

#include <QLayout>
#include <QList>
#include <QMargins>
#include <QRect>

#include <vector>

class TagFlowLayout : public QLayout {
  public:
    // The margin around every chip: left 6, top 5, right 6, bottom 5.
    static constexpr QMargins kChipMargins{6, 5, 6, 5};

    explicit TagFlowLayout(QWidget* parent = nullptr);
    ~TagFlowLayout() override;

    // Where chips of these sizes go in area, in the order given.
    static std::vector<QRect> arrange(const std::vector<QSize>& sizes, const QRect& area);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    void setGeometry(const QRect& rect) override;

  private:
    QList<QLayoutItem*> items_;
};
