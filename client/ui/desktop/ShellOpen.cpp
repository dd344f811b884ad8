// Opening addresses through the desktop's URL handler (xdg-open, or the program BROWSER names).
#include "desktop/ShellOpen.h"

#include "text/UserText.h"

#include <QDesktopServices>
#include <QUrl>

#include <stdexcept>

void ShellOpenAddress(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    if (address.isEmpty() || !url.isValid() || url.scheme().isEmpty())
        throw std::runtime_error(mirrel::userText("The address \"%1\" is not valid.", {address.toStdString()}));
    if (!QDesktopServices::openUrl(url))
        throw std::runtime_error(mirrel::userText("The address \"%1\" could not be opened.", {address.toStdString()}));
}
