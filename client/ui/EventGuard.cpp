// The error box.
#include "EventGuard.h"

#include "SqlCipher.h"
#include "SqlError.h"
#include "TranslationTable.h"

#include <QMessageBox>

#include <stdexcept>

namespace {

// The window's language.
QString localText(const char* key) {
    return TranslationTable::LangMirrel().lookup(QStringLiteral("cn"), QString::fromLatin1(key));
}

} // namespace

QString CurrentExceptionText() {
    try {
        throw;
    } catch (const mirrel::SqlError& e) {
        // What the user can act on is said in the window's language, not in the database library's.
        if (e.primaryCode() == SQLITE_BUSY || e.primaryCode() == SQLITE_LOCKED)
            return localText("The database has been locked!");
        if (e.primaryCode() == SQLITE_FULL)
            return localText("The disk is full!");
        return QString::fromUtf8(e.what());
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
