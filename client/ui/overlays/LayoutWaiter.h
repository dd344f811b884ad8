// The busy overlay: a shade over the whole window with a turning indicator, shown while the window waits for
// work it cannot be used during, and what that work is when it takes long. It takes the clicks meant for the
// controls below.
#pragma once

#include <QWidget>

class AniIndicator;
class QLabel;

class LayoutWaiter : public QWidget {
    Q_OBJECT

  public:
    explicit LayoutWaiter(QWidget* window);

    void showWaiter(bool displayed);
    void fitToWindow();
    // What the window waits for, under the indicator; nothing for an empty text.
    void setText(const QString& text);
    QString text() const;

    AniIndicator* AniIndicatorMr;
    QLabel* LabelWaiterText;
};
