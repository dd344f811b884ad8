// The error box.
#include "EventGuard.h"

#include <QMessageBox>

#include <stdexcept>

QString CurrentExceptionText() {
    try {
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error!");
    }
}

void ShowErrorBox(const QString& text, QWidget* parent) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Mirrel"), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
