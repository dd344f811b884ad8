// The captcha overlay of the sign-in: a shade over the whole window with a panel that shows the service's
// captcha picture, a box to type it into and the Cancel and Ok buttons. The picture is the cloud client's
// captcha control. Cancel, Escape released in the box and a click on the shade outside the panel hide it.
#pragma once

#include "CaptchaImage.h"

#include <QWidget>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

class LayoutCaptcha : public QWidget, public CaptchaImage {
    Q_OBJECT

  public:
    explicit LayoutCaptcha(QWidget* window);

    // Shows the overlay with an empty box that has the keyboard.
    void showEmpty();
    // Hides the overlay and forgets the picture and the typed text.
    void clearOnLock();
    void fitToWindow();
    QString captchaText() const;

    bool loadPicture(const QByteArray& bytes) override;

    QFrame* PanelCaptcha;
    QLabel* ImageCaptcha;
    QLineEdit* EditCaptcha;
    QPushButton* ButtonCaptchaCancel;
    QPushButton* ButtonCaptcha;

  signals:
    // Ok, or Enter released in the box.
    void ButtonCaptchaClick();
    // A click on the picture: the user asks for another one.
    void ImageCaptchaClick();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Enter or Escape released in the box.
    void EditCaptchaKeyUp(int key);
    void ButtonCaptchaCancelClick();
    void LayoutCaptchaClick(const QPoint& at);
};
