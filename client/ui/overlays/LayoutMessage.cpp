// The toast's design and its showing.
#include "overlays/LayoutMessage.h"

#include "widgets/DesignKit.h"

#include <QFrame>
#include <QPainter>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace design;

QStringList ToastLabel::ToastLines(const QString& text, const QFont& font, int width, int maxLines) {
    // One paragraph: the toast has no room for line breaks of its own.
    const QString flat = QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QFontMetrics metrics(font);
    QTextLayout layout(flat, font);
    QTextOption option;
    // Lines break at word boundaries, and within a word only when that word is wider than the
    // line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // A maxLines below 1 counts as 1. When the next line would be the last one allowed, it
        // takes all the rest of the text, elided at its right end; with maxLines 2, the second
        // line holds everything after the first.
        if (lines.size() + 1 == qMax(1, maxLines)) {
            // Eliding from this line's start to the end of the text ensures the ellipsis appears
            // exactly when some text did not fit.
            lines.append(metrics.elidedText(flat.mid(line.textStart()).trimmed(), Qt::ElideRight, width));
            break;
        }
        lines.append(flat.mid(line.textStart(), line.textLength()).trimmed());
    }
    // The break above still reaches endLayout, so beginLayout and endLayout always come in pairs.
    layout.endLayout();
    return lines;
}

QStringList ToastLabel::shownLines() const {
    const QRect room = contentsRect();
    // The line limit is the number of whole line spacings that fit in the content height: 54 px at
    // a spacing of 16 gives 3 lines.
    return ToastLines(text(), font(), room.width(), room.height() / QFontMetrics(font()).lineSpacing());
}

void ToastLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect room = contentsRect();
    const int lineHeight = QFontMetrics(font()).lineSpacing();
    const QStringList lines = shownLines();
    // The block of lines is centred vertically: in a room 54 high, two lines of 16 start 11 px
    // below its top.
    int top = room.top() + (room.height() - int(lines.size()) * lineHeight) / 2;
    for (const QString& line : lines) {
        painter.drawText(QRect(room.left(), top, room.width(), lineHeight), Qt::AlignCenter, line);
        top += lineHeight;
    }
}

LayoutMessage::LayoutMessage(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("LayoutMessage"));
    // Clicks pass through the toast to the window below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    RoundRectMessage = make<QFrame>("RoundRectMessage", this);
    RoundRectMessage->setFixedWidth(200);
    LabelMessage = new ToastLabel(RoundRectMessage);
    LabelMessage->setObjectName(QStringLiteral("LabelMessage"));
    LabelMessage->setTextFormat(Qt::PlainText);
    LabelMessage->setProperty("mrNoTranslate", true);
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
    // This is only the first value; showMessage sets the interval for each message it shows.
    TimerMessage->setInterval(2000);
    connect(TimerMessage, &QTimer::timeout, this, &LayoutMessage::TimerMessageTimer);
}

int LayoutMessage::readingTimeMs(const QString& msg, bool success) {
    constexpr int kPeriodMs = 2000;
    constexpr int kShortMessage = 30;
    constexpr int kPerCodeUnitMs = 80;
    constexpr int kLongestMs = 10000;
    if (success || msg.size() <= kShortMessage)
        return kPeriodMs;
    // Past 30 code units, each further unit adds 80 ms, up to 10 s: 60 units give 2000 + 80 × 30 =
    // 4400 ms, and 130 units or more give 10000 ms.
    return int(std::min<qsizetype>(kLongestMs, kPeriodMs + kPerCodeUnitMs * (msg.size() - kShortMessage)));
}

void LayoutMessage::showMessage(const QString& msg, bool success) {
    LabelMessage->setText(msg);
    // A success keeps this height of 32 or 64; an error can only grow taller than it.
    int height = msg.size() <= 30 ? 32 : 64;
    if (!success) {
        // An error is read, not glanced at: its box grows to hold the whole message (up to a limit that keeps
        // a runaway text inside the window).
        constexpr int kMostLines = 8;
        // The layout's 5 px margins at top and bottom, plus 4 more.
        constexpr int kMargins = 5 + 5 + 4;
        const QStringList lines =
            ToastLabel::ToastLines(msg, LabelMessage->font(), RoundRectMessage->width() - 20, kMostLines);
        // Five lines at a spacing of 16 give 5 × 16 + 14 = 94 px, which is taller than the 64 px
        // minimum.
        height = std::max(height, int(lines.size()) * QFontMetrics(LabelMessage->font()).lineSpacing() + kMargins);
    }
    RoundRectMessage->setFixedHeight(height);
    RoundRectMessage->setStyleSheet(
        success ? QStringLiteral("QFrame#RoundRectMessage { background: #5F9EA0; border: 1px solid #5F9EA0;"
                                 " border-radius: 8px; } QLabel { color: #FFFFFF; }")
                : QStringLiteral("QFrame#RoundRectMessage { background: #FFF8DC; border: 1px solid #BDB76B;"
                                 " border-radius: 8px; } QLabel { color: #000080; }"));
    fitToWindow();
    setVisible(true);
    raise();
    // A toast shown over another leaves the running period as it is: the new text goes when that period ends,
    // unless it is an error that needs longer to be read.
    const int reading = readingTimeMs(msg, success);
    // The timer restarts only when it is idle, or for an error whose reading time passes 2 s and
    // outlasts the time still remaining; a success shown over a running toast keeps that toast's
    // remaining time.
    if (!TimerMessage->isActive() || (reading > 2000 && TimerMessage->remainingTime() < reading)) {
        TimerMessage->setInterval(reading);
        TimerMessage->start();
    }
}

void LayoutMessage::TimerMessageTimer() {
    setVisible(false);
    // The timer would fire again without this stop, because it is not single-shot.
    TimerMessage->stop();
}

void LayoutMessage::fitToWindow() {
    const QRect all = parentWidget()->rect();
    setGeometry(all);
    // The strip begins 68 + 50 px above the bottom: for a window 600 high, at 482.
    const int stripTop = all.height() - 68 - 50;
    const int boxHeight = RoundRectMessage->height();
    // A box taller than the strip grows upwards from the strip's bottom.
    const int top = boxHeight <= 50 ? stripTop + (50 - boxHeight) / 2 : std::max(0, stripTop + 50 - boxHeight);
    // The box is centred horizontally.
    RoundRectMessage->move((all.width() - RoundRectMessage->width()) / 2, top);
}
