// The turning arc.
#include "overlays/AniIndicator.h"

#include <QPainter>
#include <QTimer>

AniIndicator::AniIndicator(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
    setFixedSize(30, 30);
    timer_->setInterval(50);
    connect(timer_, &QTimer::timeout, this, [this] {
        // Each 50 ms tick turns the arc 30 degrees, so a full turn takes 12 ticks, which is 600
        // ms.
        angle_ = (angle_ + 30) % 360;
        update();
    });
}

void AniIndicator::setAnimating(bool animating) {
    if (animating)
        timer_->start();
    else
        timer_->stop();
}

bool AniIndicator::isAnimating() const {
    return timer_->isActive();
}

void AniIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::Highlight), 3, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    // Qt takes arc angles in sixteenths of a degree, counter-clockwise, so -angle_ moves the start
    // clockwise; the arc spans 270 of the 360 degrees, inset 3 px for the 3 px pen.
    p.drawArc(rect().adjusted(3, 3, -3, -3), -angle_ * 16, 270 * 16);
}
