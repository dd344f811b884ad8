// The captcha overlay of the sign-in: a shade over the whole window with a panel that shows the service's
// captcha picture, a box to type it into and the Cancel and Ok buttons.
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

class LayoutCaptcha : public QWidget {
    Q_OBJECT

  public:
    explicit LayoutCaptcha(QWidget* window);

    // Hides the overlay and forgets the picture and the typed text.
    void clearOnLock();
    void fitToWindow();

    QLabel* ImageCaptcha;
    QLineEdit* EditCaptcha;
    QPushButton* ButtonCaptchaCancel;
    QPushButton* ButtonCaptcha;
};
