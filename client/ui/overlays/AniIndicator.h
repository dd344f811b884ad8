// The busy overlay's activity indicator: an arc that turns while the indicator is animating.
#pragma once

#include <QWidget>

class QTimer;

class AniIndicator : public QWidget {
    Q_OBJECT

  public:
    explicit AniIndicator(QWidget* parent = nullptr);

    void setAnimating(bool animating);
    bool isAnimating() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QTimer* timer_;
    int angle_ = 0;
};
