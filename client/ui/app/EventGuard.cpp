// The error box.
#include "app/EventGuard.h"

#include "app/TranslationTable.h"
#include "sql/SqlCipher.h"
#include "sql/SqlError.h"

#include <QMessageBox>

#include <stdexcept>

QString CurrentExceptionText() {
    try {
        throw;
    } catch (const mirrel::SqlError& e) {
        // What the user can act on is said in the window's own words, not in the database library's.
        if (e.primaryCode() == SQLITE_BUSY || e.primaryCode() == SQLITE_LOCKED)
            return QStringLiteral("The database has been locked!");
        if (e.primaryCode() == SQLITE_FULL)
            return QStringLiteral("The disk is full!");
        return QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error!");
    }
}

void ShowTextBox(int icon, const QString& text, QWidget* parent) {
    const TranslationTable& table = TranslationTable::LangMirrel();
    QMessageBox box(QMessageBox::Icon(icon), table.lookup(TranslationTable::languageInUse(), QStringLiteral("Mirrel")),
                    text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void ShowErrorBox(const QString& text, QWidget* parent) {
    const TranslationTable& table = TranslationTable::LangMirrel();
    const QString language = TranslationTable::languageInUse();
    bool found = false;
    const QString shown = table.translateMessage(language, text, &found);
    if (found) {
        ShowTextBox(QMessageBox::Critical, shown, parent);
        return;
    }
    // An error no one wrote a text for (a fault of the program, a library's own words): its words stay at hand
    // for a report, under a message the user can read.
    QMessageBox box(QMessageBox::Critical, table.lookup(language, QStringLiteral("Mirrel")),
                    table.lookup(language, QStringLiteral("Unknown error!")), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDetailedText(text);
    box.exec();
}
