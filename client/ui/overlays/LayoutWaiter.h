// The busy overlay: a shade over the whole window with a turning indicator, shown while the window waits for
// work it cannot be used during. It takes the clicks meant for the controls below.
#pragma once

#include <QWidget>

class AniIndicator;

class LayoutWaiter : public QWidget {
    Q_OBJECT

  public:
    explicit LayoutWaiter(QWidget* window);

    void showWaiter(bool displayed);
    void fitToWindow();

    AniIndicator* AniIndicatorMr;
};
