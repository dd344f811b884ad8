// The toast: a strip 50 high, 68 above the bottom edge of the window, with a message box 200 wide centred in
// it, one line high up to 30 code units and two beyond. It covers the window but takes no clicks, and goes
// when its timer's period ends; a message shown over another keeps the running period. The message wraps at
// its words, or anywhere within a word longer than the box, and what does not fit ends in an ellipsis: the
// start of a long message always shows.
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
    void TimerMessageTimer();
    void fitToWindow();

    QFrame* RoundRectMessage;
    ToastLabel* LabelMessage;
    QTimer* TimerMessage;
};
