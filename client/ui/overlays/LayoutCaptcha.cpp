// The captcha overlay's design, its picture and its ways out.
#include "overlays/LayoutCaptcha.h"

#include "widgets/DesignKit.h"
#include "widgets/KeyRelease.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

using namespace design;

LayoutCaptcha::LayoutCaptcha(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("LayoutCaptcha"));
    // A translucent black shade over the page; WA_StyledBackground on the next line is what makes
    // a plain QWidget paint this background.
    setStyleSheet(QStringLiteral("QWidget#LayoutCaptcha { background: rgba(0, 0, 0, 80); }"));
    setAttribute(Qt::WA_StyledBackground);
    auto* captchaOuter = new QVBoxLayout(this);
    PanelCaptcha = make<QFrame>("PanelCaptcha", this);
    // The panel keeps one size whatever the window's size is, and it is centred in the shade by
    // captchaOuter.
    PanelCaptcha->setFixedSize(282, 294);
    PanelCaptcha->setAutoFillBackground(true);
    PanelCaptcha->setFrameShape(QFrame::StyledPanel);
    auto* captcha = new QVBoxLayout(PanelCaptcha);
    captcha->setContentsMargins(16, 16, 16, 16);
    captcha->setSpacing(10);
    captcha->addStretch(1);
    captcha->addWidget(label("LabelCaptchaTitle", QStringLiteral("Input the captcha"), PanelCaptcha), 0,
                       Qt::AlignCenter);
    captcha->addWidget(label("LabelCaptchaHint", QStringLiteral("(case insensitive)"), PanelCaptcha), 0,
                       Qt::AlignCenter);
    ImageCaptcha = make<QLabel>("ImageCaptcha", PanelCaptcha);
    ImageCaptcha->setFixedSize(193, 78);
    ImageCaptcha->setScaledContents(true);
    ImageCaptcha->setCursor(Qt::PointingHandCursor);
    // The overlay filters the picture's events, so a click on the picture is caught in eventFilter
    // below.
    ImageCaptcha->installEventFilter(this);
    captcha->addWidget(ImageCaptcha, 0, Qt::AlignCenter);
    EditCaptcha = edit("EditCaptcha", QString(), false, PanelCaptcha);
    EditCaptcha->setProperty("mrNoTranslate", true);
    captcha->addWidget(EditCaptcha);
    auto* captchaButtons = new QHBoxLayout;
    ButtonCaptchaCancel = button("ButtonCaptchaCancel", QStringLiteral("Cancel"), PanelCaptcha);
    ButtonCaptcha = button("ButtonCaptcha", QStringLiteral("Ok"), PanelCaptcha);
    captchaButtons->addWidget(ButtonCaptchaCancel);
    captchaButtons->addWidget(ButtonCaptcha);
    captcha->addLayout(captchaButtons);
    captcha->addStretch(1);
    captchaOuter->addWidget(PanelCaptcha, 0, Qt::AlignCenter);
    // Hidden until showEmpty is called.
    setVisible(false);

    connect(ButtonCaptcha, &QPushButton::clicked, this, &LayoutCaptcha::ButtonCaptchaClick);
    connect(ButtonCaptchaCancel, &QPushButton::clicked, this, &LayoutCaptcha::ButtonCaptchaCancelClick);
    // Enter and Escape act on release and are routed through EditCaptchaKeyUp.
    OnKeyReleased(EditCaptcha, {Qt::Key_Return, Qt::Key_Enter}, [this] { EditCaptchaKeyUp(Qt::Key_Return); });
    OnKeyReleased(EditCaptcha, {Qt::Key_Escape}, [this] { EditCaptchaKeyUp(Qt::Key_Escape); });
}

void LayoutCaptcha::showEmpty() {
    // The overlay is fitted to the window each time it is shown, because the window may have been
    // resized while it was hidden.
    fitToWindow();
    EditCaptcha->clear();
    setVisible(true);
    raise();
    // Focus is set after the overlay is made visible, because a hidden widget does not take the
    // keyboard.
    EditCaptcha->setFocus();
}

void LayoutCaptcha::clearOnLock() {
    EditCaptcha->clear();
    setVisible(false);
    // The picture is cleared as well, so no earlier captcha remains once the window is unlocked.
    ImageCaptcha->clear();
}

void LayoutCaptcha::fitToWindow() {
    // The overlay covers the whole rect of the window given to the constructor, which is its
    // parent.
    setGeometry(parentWidget()->rect());
}

QString LayoutCaptcha::captchaText() const {
    return EditCaptcha->text();
}

bool LayoutCaptcha::loadPicture(const QByteArray& bytes) {
    QPixmap picture;
    if (!picture.loadFromData(bytes))
        return false;
    ImageCaptcha->setPixmap(picture);
    return true;
}

void LayoutCaptcha::EditCaptchaKeyUp(int key) {
    if (key == Qt::Key_Escape)
        ButtonCaptchaCancelClick();
    else
        emit ButtonCaptchaClick();
}

void LayoutCaptcha::ButtonCaptchaCancelClick() {
    setVisible(false);
}

void LayoutCaptcha::LayoutCaptchaClick(const QPoint& at) {
    // at and the panel's geometry are both in the overlay's coordinates; a click inside the panel
    // that misses its controls changes nothing.
    if (!PanelCaptcha->geometry().contains(at))
        setVisible(false);
}

void LayoutCaptcha::mousePressEvent(QMouseEvent* event) {
    // The shade takes the clicks meant for the page below.
    event->accept();
}

void LayoutCaptcha::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // Only a left release counts; since the press was accepted too, the page below sees neither.
    if (event->button() == Qt::LeftButton)
        LayoutCaptchaClick(event->position().toPoint());
}

bool LayoutCaptcha::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ImageCaptcha && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        emit ImageCaptchaClick();
        // Returning true stops the label from handling the release as well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
