// The program's icon in the desktop's notification area (the system tray) with its menu. The Qt implementation
// wraps QSystemTrayIcon; the tests use a fake that records what is shown.
#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

class QMenu;

class TrayHost : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;

    // Whether the desktop has a notification area now. Without one, hiding to the icon would leave no way back.
    virtual bool isAvailable() const = 0;
    virtual void setIcon(const QIcon& icon) = 0;
    virtual void setToolTip(const QString& text) = 0;
    // The menu opened by the right button; the host does not own it.
    virtual void setMenu(QMenu* menu) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool isShown() const = 0;

  signals:
    // The icon was clicked with the left button.
    void leftClicked();
};
