// The sync button of the record list: its picture, which turns while a sync runs, and the red dot that shows
// while the settings row of the open database says a sync is due.
#include "pages/recordlist/PageHome.h"

#include "data/TdmDb.h"

#include <QFrame>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>
#include <QVariantAnimation>

#include <cmath>

namespace {

constexpr int kPictureSize = 24;

// Two arrows chasing each other round a circle, turned by angle degrees.
QIcon syncPicture(double angle, qreal scale) {
    QPixmap picture(QSize(kPictureSize, kPictureSize) * scale);
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(kPictureSize / 2.0, kPictureSize / 2.0);
    p.rotate(angle);
    const QColor ink(0x45, 0x5A, 0x64);
    p.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap));
    const QRectF ring(-8, -8, 16, 16);
    for (int half = 0; half < 2; ++half) {
        const double start = 20 + half * 180;
        p.drawArc(ring, int(start * 16), 130 * 16);
        // The arrow head at the arc's end, pointing along the turn.
        const double end = (start + 130) * M_PI / 180;
        const QPointF tip(8 * std::cos(end), -8 * std::sin(end));
        const QPointF along(-std::sin(end), -std::cos(end));
        const QPointF across(std::cos(end), -std::sin(end));
        QPainterPath head;
        head.moveTo(tip + along * 3.5);
        head.lineTo(tip + across * 3.2);
        head.lineTo(tip - across * 3.2);
        head.closeSubpath();
        p.fillPath(head, ink);
    }
    return QIcon(picture);
}

} // namespace

void PageHome::ConnectSyncButton() {
    toolSync->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolSync->setIconSize(QSize(kPictureSize, kPictureSize));
    toolSync->setIcon(syncPicture(0, devicePixelRatioF()));
    connect(FloatAnimationSyncButton, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& angle) { toolSync->setIcon(syncPicture(angle.toDouble(), devicePixelRatioF())); });

    mirrel::MemTable& config = dmDb.FDQueryConfig();
    const auto follow = [this, &config] {
        RoundRectSyncFlag->setVisible(config.isActive() && !config.isEmpty() && config.boolean(u"to_sync"));
    };
    for (auto signal :
         {&mirrel::MemTable::layoutChanged, &mirrel::MemTable::stateChanged, &mirrel::MemTable::currentChanged})
        connect(&config, signal, this, follow);
    follow();
}

void PageHome::DoSyncAnimation(bool bAnimated) {
    if (bAnimated) {
        FloatAnimationSyncButton->start();
        return;
    }
    FloatAnimationSyncButton->stop();
    toolSync->setIcon(syncPicture(0, devicePixelRatioF()));
}
