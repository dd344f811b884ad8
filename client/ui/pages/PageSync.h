// The sign-in page of the cloud service: the account tab with account, password and the login, forgotten
// password and register buttons, and the WeChat tab with the space of its sign-in page. Its back button shows
// the record list.
#pragma once

#include "pages/FormPage.h"

#include <QString>

class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

class PageSync : public FormPage {
    Q_OBJECT

  public:
    PageSync(TFormMain& form, TdmDb& db, TdmNet* net, QWidget* parent);

    void clearOnLock() override;

    QToolButton* toolSyncBack;
    QTabWidget* TabLogin;
    QWidget* TabItemAccount;
    QWidget* TabItemWechat;
    QLineEdit* EditSyncAccount;
    QLineEdit* EditSyncPassword;
    QPushButton* Button2;
    QPushButton* ButtonForget;
    QPushButton* ButtonRegister;
    QWidget* WebBrowserWechat;

  private:
    // The last WeChat code used for a sign-in.
    QString _WechatCode;
};
