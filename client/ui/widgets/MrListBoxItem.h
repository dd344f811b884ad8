// One row of the window's settings-style lists: a text, an optional detail line under it, and an optional
// control or arrow at the right. A click anywhere on the row but on its control emits clicked().
#pragma once

#include <QFrame>

class QHBoxLayout;
class QLabel;

class MrListBoxItem : public QFrame {
    Q_OBJECT

  public:
    MrListBoxItem(const QString& name, const QString& text, QWidget* parent = nullptr);

    QLabel* Text;
    QLabel* Detail;

    void setDetail(const QString& detail);
    // Puts a control at the right end of the row.
    void setAccessory(QWidget* accessory);
    // Shows the more-arrow at the right end of the row.
    void setMoreArrow();

  signals:
    void clicked();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QHBoxLayout* layout_;
};
