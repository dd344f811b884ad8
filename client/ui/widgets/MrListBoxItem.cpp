// A settings-style list row.
#include "widgets/MrListBoxItem.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

MrListBoxItem::MrListBoxItem(const QString& name, const QString& text, QWidget* parent)
    : QFrame(parent), Text(new QLabel(text)), Detail(new QLabel), layout_(new QHBoxLayout(this)) {
    setObjectName(name);
    setMinimumHeight(44);
    setFrameShape(QFrame::NoFrame);
    // Child names derive from the row's name, e.g. a row named "wifi" gets "wifiText" and
    // "wifiDetail".
    Text->setObjectName(name + QStringLiteral("Text"));
    Detail->setObjectName(name + QStringLiteral("Detail"));
    // The detail line stays hidden until setDetail gives it non-empty text.
    Detail->setVisible(false);
    Detail->setWordWrap(true);
    // Only the detail's palette copy is changed, so the dimmed text colour does not reach the main
    // text.
    QPalette dim = Detail->palette();
    dim.setColor(QPalette::WindowText, QColor(0x70, 0x80, 0x90));
    Detail->setPalette(dim);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(Text);
    texts->addWidget(Detail);
    layout_->setContentsMargins(12, 4, 12, 4);
    // Stretch 1 lets the text column take the free width, pushing widgets added later to the right
    // end.
    layout_->addLayout(texts, 1);
}

void MrListBoxItem::setDetail(const QString& detail) {
    Detail->setText(detail);
    // Empty text hides the line again, so the row does not keep a blank gap.
    Detail->setVisible(!detail.isEmpty());
}

void MrListBoxItem::setAccessory(QWidget* accessory) {
    // Each call appends another widget after the ones already there; nothing is replaced.
    layout_->addWidget(accessory, 0, Qt::AlignRight | Qt::AlignVCenter);
}

void MrListBoxItem::setMoreArrow() {
    auto* arrow = new QLabel(QStringLiteral("›"));
    arrow->setObjectName(objectName() + QStringLiteral("Arrow"));
    arrow->setProperty("mrNoTranslate", true);
    layout_->addWidget(arrow, 0, Qt::AlignRight | Qt::AlignVCenter);
}

void MrListBoxItem::mouseReleaseEvent(QMouseEvent* event) {
    // The click counts only when the left button is released inside the row, so a press dragged
    // off the row emits nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QFrame::mouseReleaseEvent(event);
}
