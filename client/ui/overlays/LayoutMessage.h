// The toast: a strip 50 high, 68 above the bottom edge of the window, with a message box 200 wide centred in
// it, one line high up to 30 code units and two beyond. It covers the window but takes no clicks, and goes
// when its timer's period ends; a message shown over another keeps the running period.
#pragma once

#include <QWidget>

class QFrame;
class QLabel;
class QTimer;

class LayoutMessage : public QWidget {
    Q_OBJECT

  public:
    explicit LayoutMessage(QWidget* window);

    // Shows msg in the style of a success or of a failure.
    void showMessage(const QString& msg, bool success);
    void TimerMessageTimer();
    void fitToWindow();

    QFrame* RoundRectMessage;
    QLabel* LabelMessage;
    QTimer* TimerMessage;
};
