// The toast: a strip 50 high, 68 above the bottom edge of the window, with a message box 200 wide centred in
// it, one line high up to 30 code units and two beyond; an error's box grows upwards to hold its whole
// message. It covers the window but takes no clicks, and goes when its timer's period ends: 2 s, longer for an
// error of more than 30 code units. A message shown over another keeps the running period, unless it is an
// error that needs longer. The message wraps at its words, or anywhere within a word longer than the box, and
// what does not fit ends in an ellipsis: the start of a long message always shows.
#pragma once

#include <QLabel>
#include <QStringList>
#include <QWidget>

class QFrame;
class QTimer;

// The toast's label: its text is the whole message, of which it paints the lines that fit.
class ToastLabel : public QLabel {
  public:
    using QLabel::QLabel;

    // The lines of text as painted in width pixels with font, at most maxLines, the last one elided at its end
    // when more of the text follows.
    static QStringList ToastLines(const QString& text, const QFont& font, int width, int maxLines);
    // The lines that the label paints now.
    QStringList shownLines() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

class LayoutMessage : public QWidget {
    Q_OBJECT

  public:
    explicit LayoutMessage(QWidget* window);

    // Shows msg in the style of a success or of a failure.
    void showMessage(const QString& msg, bool success);
    // How long msg stays: the 2 s period, and for an error past 30 code units time to read the rest.
    static int readingTimeMs(const QString& msg, bool success);
    void TimerMessageTimer();
    void fitToWindow();

    QFrame* RoundRectMessage;
    ToastLabel* LabelMessage;
    QTimer* TimerMessage;
};
