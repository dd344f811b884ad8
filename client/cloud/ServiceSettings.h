// Where the Mirrel service lives. The service is not part of the program, so nothing of it is built in: the
// window reads these from the [Service] section of the settings file (keys BaseUrl, SiteUrl, WechatAppId) and
// hands them to the cloud client. An empty base address means the service is not configured, and every cloud
// operation then answers with an error and sends nothing.
#pragma once

#include <QString>

struct ServiceSettings {
    // The address the resources are relative to: "https://", the service's host and "/b". Plain http is
    // accepted only to a loopback address.
    QString baseUrl;
    // The sign-in web site with the pages register.html, reset.html and wxapp.html.
    QString siteUrl;
    // The application id that WeChat issued for the program, for the QR sign-in page.
    QString wechatAppId;

    bool isConfigured() const { return !baseUrl.trimmed().isEmpty(); }
};
