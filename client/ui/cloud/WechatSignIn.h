// The WeChat sign-in without the web view: the address of WeChat's QR sign-in page, and the code that WeChat
// hands back by sending the page to the redirect address on the service's sign-in site. The view only feeds
// the addresses it starts to load into WechatCodeTaker and signs in with what comes out. Each QR page carries a
// state value of its own, drawn at random, which WeChat hands back beside the code: a code arriving without it
// was not asked for by this page (a forged navigation), and is not taken.
#pragma once

#include <QString>

#include <utility>

namespace wechat {

// WeChat's open platform, where the QR sign-in page lives.
inline constexpr const char* kPlatformUrl = "https://open.weixin.qq.com";
// A code is exactly this long.
inline constexpr int kCodeLength = 32;

// The page on the sign-in site that WeChat sends the code to: siteUrl's "wxapp.html".
QString RedirectAddress(const QString& siteUrl);

// A new state value: 16 letters and digits from the system's random source.
QString NewState();

// The QR sign-in page for the application appId, which sends its code and state to redirect.
QString QrPageAddress(const QString& platformUrl, const QString& appId, const QString& redirect, const QString& state);

// The code in address: the kCodeLength characters that follow six characters after redirect ("?code="),
// when address starts with redirect exactly (letter case included) and its query holds the value state under
// "state"; empty otherwise, also when fewer than kCodeLength characters of the code follow or state is empty.
QString CodeFromAddress(const QString& address, const QString& redirect, const QString& state);

// Takes each code once: a page that starts loading twice with the same code signs in once.
class WechatCodeTaker {
  public:
    explicit WechatCodeTaker(QString redirect = QString()) : redirect_(std::move(redirect)) {}

    void setRedirect(const QString& redirect) { redirect_ = redirect; }
    // The state of the QR page now shown; a code is taken only beside it.
    void setState(const QString& state) { state_ = state; }
    // The code of address when it holds one that differs from the last one taken; empty otherwise.
    QString take(const QString& address);
    // The last code used for a sign-in.
    const QString& lastCode() const { return _WechatCode; }
    // Forgets the last code, so that a new sign-in page may hand the same one again.
    void clear() { _WechatCode.clear(); }

  private:
    QString redirect_;
    QString state_;
    QString _WechatCode;
};

} // namespace wechat
