// The QR page address and the code extraction of the WeChat sign-in.
#include "WechatSignIn.h"

#include <QUrl>

namespace wechat {

namespace {

// The redirect carries "?code=" between its address and the code; those characters are not compared.
constexpr int kCodeOffset = 6;

QString withoutTrailingSlashes(QString text) {
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

} // namespace

QString RedirectAddress(const QString& siteUrl) {
    return withoutTrailingSlashes(siteUrl.trimmed()) + QStringLiteral("/wxapp.html");
}

QString QrPageAddress(const QString& platformUrl, const QString& appId, const QString& redirect) {
    const auto value = [](const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    return withoutTrailingSlashes(platformUrl.trimmed()) + QStringLiteral("/connect/qrconnect?appid=") + value(appId) +
           QStringLiteral("&redirect_uri=") + value(redirect) +
           QStringLiteral("&response_type=code&scope=snsapi_login&state=10#wechat_redirect");
}

QString CodeFromAddress(const QString& address, const QString& redirect) {
    if (redirect.isEmpty() || !address.startsWith(redirect, Qt::CaseSensitive))
        return QString();
    const QString code = address.mid(redirect.size() + kCodeOffset, kCodeLength);
    return code.size() == kCodeLength ? code : QString();
}

QString WechatCodeTaker::take(const QString& address) {
    const QString code = CodeFromAddress(address, redirect_);
    if (code.isEmpty() || code == _WechatCode)
        return QString();
    _WechatCode = code;
    return code;
}

} // namespace wechat
