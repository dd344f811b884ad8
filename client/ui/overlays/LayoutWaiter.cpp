// The busy overlay's design and its showing.
#include "overlays/LayoutWaiter.h"

#include "overlays/AniIndicator.h"

#include <QLabel>
#include <QVBoxLayout>

LayoutWaiter::LayoutWaiter(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("LayoutWaiter"));
    setStyleSheet(QStringLiteral("QWidget#LayoutWaiter { background: rgba(0, 0, 0, 25); }"));
    // Needed for a plain QWidget to paint the stylesheet's shade.
    setAttribute(Qt::WA_StyledBackground);
    auto* waiter = new QVBoxLayout(this);
    // The 100 px bottom margin lifts the centre of the indicator and the text 50 px above the
    // window's centre.
    waiter->setContentsMargins(0, 0, 0, 100);
    AniIndicatorMr = new AniIndicator(this);
    AniIndicatorMr->setObjectName(QStringLiteral("AniIndicatorMr"));
    waiter->addWidget(AniIndicatorMr, 0, Qt::AlignCenter);
    LabelWaiterText = new QLabel(this);
    LabelWaiterText->setObjectName(QStringLiteral("LabelWaiterText"));
    LabelWaiterText->setTextFormat(Qt::PlainText);
    LabelWaiterText->setAlignment(Qt::AlignCenter);
    LabelWaiterText->setStyleSheet(
        QStringLiteral("QLabel { background: rgba(255, 255, 255, 220); border-radius: 6px; padding: 6px 12px; }"));
    // The label stays hidden until setText is given a text that is not empty.
    LabelWaiterText->setVisible(false);
    waiter->addWidget(LabelWaiterText, 0, Qt::AlignCenter);
    setVisible(false);
}

void LayoutWaiter::setText(const QString& text) {
    LabelWaiterText->setText(text);
    LabelWaiterText->setVisible(!text.isEmpty());
}

QString LayoutWaiter::text() const {
    return LabelWaiterText->text();
}

void LayoutWaiter::showWaiter(bool displayed) {
    // The overlay is fitted even when it is being hidden, so its geometry matches the window at
    // every call.
    fitToWindow();
    setVisible(displayed);
    if (displayed)
        raise();
    // The arc turns only while the overlay shows, and its timer stops when the overlay is hidden.
    AniIndicatorMr->setAnimating(displayed);
}

void LayoutWaiter::fitToWindow() {
    setGeometry(parentWidget()->rect());
}
