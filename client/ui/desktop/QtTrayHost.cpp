// The tray icon.
#include "desktop/QtTrayHost.h"

#include <QSystemTrayIcon>

// The icon is a child of this host, so Qt deletes it along with the host.
QtTrayHost::QtTrayHost(QObject* parent) : TrayHost(parent), icon_(new QSystemTrayIcon(this)) {
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Only a single click becomes leftClicked; double, middle and context-menu clicks arrive
        // with other reasons and are dropped here.
        if (reason == QSystemTrayIcon::Trigger)
            emit leftClicked();
    });
}

bool QtTrayHost::isAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void QtTrayHost::setIcon(const QIcon& icon) {
    icon_->setIcon(icon);
}

void QtTrayHost::setToolTip(const QString& text) {
    icon_->setToolTip(text);
}

void QtTrayHost::setMenu(QMenu* menu) {
    icon_->setContextMenu(menu);
}

void QtTrayHost::show() {
    icon_->show();
}

void QtTrayHost::hide() {
    icon_->hide();
}

bool QtTrayHost::isShown() const {
    return icon_->isVisible();
}
