// The QR page address and the code extraction of the WeChat sign-in.
#include "cloud/WechatSignIn.h"

#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>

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

QString NewState() {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString state;
    for (int i = 0; i < 16; ++i)
        state += QLatin1Char(kAlphabet[QRandomGenerator::system()->bounded(62)]);
    return state;
}

QString QrPageAddress(const QString& platformUrl, const QString& appId, const QString& redirect, const QString& state) {
    const auto value = [](const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    return withoutTrailingSlashes(platformUrl.trimmed()) + QStringLiteral("/connect/qrconnect?appid=") + value(appId) +
           QStringLiteral("&redirect_uri=") + value(redirect) +
           QStringLiteral("&response_type=code&scope=snsapi_login&state=") + value(state) +
           QStringLiteral("#wechat_redirect");
}

QString CodeFromAddress(const QString& address, const QString& redirect, const QString& state) {
    if (redirect.isEmpty() || state.isEmpty() || !address.startsWith(redirect, Qt::CaseSensitive))
        return QString();
    // The state is read from the query as sent, without a fragment; it must be there exactly once.
    QString query = address.mid(redirect.size());
    if (!query.startsWith(u'?'))
        return QString();
    query = query.mid(1).section(u'#', 0, 0);
    const QStringList states = QUrlQuery(query).allQueryItemValues(QStringLiteral("state"), QUrl::FullyDecoded);
    if (states != QStringList{state})
        return QString();
    const QString code = address.mid(redirect.size() + kCodeOffset, kCodeLength);
    // A shorter code followed by the state would bring the query's own characters with it.
    if (code.size() != kCodeLength || code.contains(u'&') || code.contains(u'#'))
        return QString();
    return code;
}

QString WechatCodeTaker::take(const QString& address) {
    const QString code = CodeFromAddress(address, redirect_, state_);
    if (code.isEmpty() || code == _WechatCode)
        return QString();
    _WechatCode = code;
    return code;
}

} // namespace wechat
