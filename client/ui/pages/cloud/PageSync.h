// The sign-in page of the cloud service: the account tab with account, password and the login, forgotten
// password and register buttons, and the WeChat tab with WeChat's QR sign-in page, made the first time that
// tab is shown and loaded only while this page is shown. Its back button shows the record list.
#pragma once

#include "cloud/WechatSignIn.h"
#include "pages/FormPage.h"

#include <QString>

class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class WechatView;

class PageSync : public FormPage {
    Q_OBJECT

  public:
    PageSync(const PageContext& context, QWidget* parent);

    void clearOnLock() override;

    // Loads WeChat's page on the WeChat tab, or gives the account box the keyboard on the account tab.
    void TabLoginChange();
    // The login button, or Enter released in the password box: checks the lengths, then asks the captcha.
    void CornerButtonLoginClick();
    // Enter released in the password box.
    void EditSyncPasswordKeyUp();
    void ButtonRegisterClick();
    void ButtonForgetClick();
    // The WeChat page starts to load address: a new code in it signs in, while this page is shown.
    void WebBrowserWechatDidStartLoad(const QString& address);
    // The window shows another page: WeChat's page stops, so that a phone confirming later signs nothing in.
    void StopWechatPage();

    QString accountText() const;
    QString passwordText() const;
    // Empties the password box, its undo history too: once a sign-in went through, at a logout and a lock.
    void clearPassword();
    // The message key for account and password lengths outside their ranges (6-120, 6-60); empty when fine.
    static QString LoginInputProblem(qsizetype accountLength, qsizetype passwordLength);
    // The WeChat view, once the tab has been shown.
    WechatView* wechatView() const { return wechatView_; }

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

  signals:
    // The captcha overlay, empty, and the captcha picture for the account typed here.
    void captchaWanted();

  private:
    void openSitePage(const QString& page);
    QString siteUrl() const;

    WechatView* wechatView_ = nullptr;
    // Whether the view holds WeChat's page (from its load to the page's leaving or a lock).
    bool wechatLoaded_ = false;
    // Holds the last WeChat code used for a sign-in.
    wechat::WechatCodeTaker wechatCodes_;
};
