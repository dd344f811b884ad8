// The notification-area icon through QSystemTrayIcon, which on X11 docks into the desktop's tray by the
// XEmbed protocol (or a StatusNotifier host where the session has one).
#pragma once

#include "desktop/TrayHost.h"

class QSystemTrayIcon;

class QtTrayHost final : public TrayHost {
    Q_OBJECT

  public:
    explicit QtTrayHost(QObject* parent = nullptr);

    bool isAvailable() const override;
    void setIcon(const QIcon& icon) override;
    void setToolTip(const QString& text) override;
    void setMenu(QMenu* menu) override;
    void show() override;
    void hide() override;
    bool isShown() const override;

  private:
    QSystemTrayIcon* icon_;
};
