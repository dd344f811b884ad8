// The captcha overlay's design.
#include "overlays/LayoutCaptcha.h"

#include "DesignKit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace design;

LayoutCaptcha::LayoutCaptcha(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("LayoutCaptcha"));
    setStyleSheet(QStringLiteral("QWidget#LayoutCaptcha { background: rgba(0, 0, 0, 80); }"));
    setAttribute(Qt::WA_StyledBackground);
    auto* captchaOuter = new QVBoxLayout(this);
    auto* panel = make<QFrame>("PanelCaptcha", this);
    panel->setFixedSize(282, 294);
    panel->setAutoFillBackground(true);
    panel->setFrameShape(QFrame::StyledPanel);
    auto* captcha = new QVBoxLayout(panel);
    captcha->addWidget(label("LabelCaptchaTitle", QStringLiteral("Input the captcha"), panel), 0, Qt::AlignCenter);
    captcha->addWidget(label("LabelCaptchaHint", QStringLiteral("(case insensitive)"), panel), 0, Qt::AlignCenter);
    ImageCaptcha = make<QLabel>("ImageCaptcha", panel);
    ImageCaptcha->setFixedSize(193, 78);
    ImageCaptcha->setScaledContents(true);
    captcha->addWidget(ImageCaptcha, 0, Qt::AlignCenter);
    EditCaptcha = edit("EditCaptcha", QString(), false, panel);
    captcha->addWidget(EditCaptcha);
    auto* captchaButtons = new QHBoxLayout;
    ButtonCaptchaCancel = button("ButtonCaptchaCancel", QStringLiteral("Cancel"), panel);
    ButtonCaptcha = button("ButtonCaptcha", QStringLiteral("Ok"), panel);
    captchaButtons->addWidget(ButtonCaptchaCancel);
    captchaButtons->addWidget(ButtonCaptcha);
    captcha->addLayout(captchaButtons);
    captchaOuter->addWidget(panel, 0, Qt::AlignCenter);
    setVisible(false);
}

void LayoutCaptcha::clearOnLock() {
    EditCaptcha->clear();
    setVisible(false);
    ImageCaptcha->clear();
}

void LayoutCaptcha::fitToWindow() {
    setGeometry(parentWidget()->rect());
}
