// Opening addresses through the desktop's URL handler (xdg-open, or the program BROWSER names).
#include "ShellOpen.h"

#include <QDesktopServices>
#include <QUrl>

#include <stdexcept>

void ShellOpenAddress(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    if (address.isEmpty() || !url.isValid() || url.scheme().isEmpty())
        throw std::runtime_error(QStringLiteral("The address \"%1\" is not valid.").arg(address).toStdString());
    if (!QDesktopServices::openUrl(url))
        throw std::runtime_error(QStringLiteral("The address \"%1\" could not be opened.").arg(address).toStdString());
}
