// The toast's design and its showing.
#include "overlays/LayoutMessage.h"

#include "DesignKit.h"

#include <QFrame>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

using namespace design;

LayoutMessage::LayoutMessage(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("LayoutMessage"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    RoundRectMessage = make<QFrame>("RoundRectMessage", this);
    RoundRectMessage->setFixedWidth(200);
    LabelMessage = plainLabel("LabelMessage", RoundRectMessage);
    LabelMessage->setWordWrap(true);
    LabelMessage->setAlignment(Qt::AlignCenter);
    QFont arial = LabelMessage->font();
    arial.setFamilies({QStringLiteral("Arial"), QStringLiteral("WenQuanYi Micro Hei")});
    LabelMessage->setFont(arial);
    auto* messageBox = new QVBoxLayout(RoundRectMessage);
    messageBox->setContentsMargins(10, 5, 10, 5);
    messageBox->addWidget(LabelMessage);
    setVisible(false);
    TimerMessage = new QTimer(this);
    TimerMessage->setObjectName(QStringLiteral("TimerMessage"));
    TimerMessage->setInterval(2000);
    connect(TimerMessage, &QTimer::timeout, this, &LayoutMessage::TimerMessageTimer);
}

void LayoutMessage::showMessage(const QString& msg, bool success) {
    LabelMessage->setText(msg);
    RoundRectMessage->setFixedHeight(msg.size() <= 30 ? 32 : 64);
    RoundRectMessage->setStyleSheet(
        success ? QStringLiteral("QFrame#RoundRectMessage { background: #5F9EA0; border: 1px solid #5F9EA0;"
                                 " border-radius: 8px; } QLabel { color: #FFFFFF; }")
                : QStringLiteral("QFrame#RoundRectMessage { background: #FFF8DC; border: 1px solid #BDB76B;"
                                 " border-radius: 8px; } QLabel { color: #000080; }"));
    fitToWindow();
    setVisible(true);
    raise();
    // A toast shown over another leaves the running period as it is: the new text goes when that period ends.
    if (!TimerMessage->isActive())
        TimerMessage->start();
}

void LayoutMessage::TimerMessageTimer() {
    setVisible(false);
    TimerMessage->stop();
}

void LayoutMessage::fitToWindow() {
    const QRect all = parentWidget()->rect();
    setGeometry(all);
    const int stripTop = all.height() - 68 - 50;
    const int boxHeight = RoundRectMessage->height();
    RoundRectMessage->move((all.width() - RoundRectMessage->width()) / 2, stripTop + (50 - boxHeight) / 2);
}
