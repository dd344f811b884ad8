// The window's texts and messages: the lookup in the translation table, the start-up step that puts the table
// in force on the whole window and then lets each page add what the table cannot give, the toast, the busy
// overlay, and the message of every store and cloud result.
#include "mainform/TFormMain.h"

#include "app/TranslationTable.h"
#include "data/TdmDb.h"
#include "overlays/LayoutMessage.h"
#include "overlays/LayoutWaiter.h"
#include "pages/FormPage.h"
#include "pages/database/PageInputPwd.h"

#include <QAction>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

const QString kLanguage = TranslationTable::languageInUse();
// Qt's name of the window's language, for its own translations.
const QString kQtLanguage = QStringLiteral("zh_CN");

} // namespace

QString TFormMain::GetLocalText(const QString& strTitle) const {
    return uiText_.local(strTitle);
}

QString TFormMain::GetMessageText(const QString& text) const {
    return uiText_.message(text);
}

void TFormMain::InitUiText() {
    // Qt's own dialogs format dates and name file types in the default locale, which follows LANG: beside the
    // window's Chinese they would speak the user's system language.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    if (!qtTranslator_) {
        qtTranslator_ = new QTranslator(this);
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        if (qtTranslator_->load(QStringLiteral("qtbase_") + kQtLanguage, folder))
            QCoreApplication::installTranslator(qtTranslator_);
        else
            DebugLog(QStringLiteral("Qt's translations for %1 were not found in %2").arg(kQtLanguage, folder));
    }
    TranslationTable::LangMirrel().translateTree(this, kLanguage);
    uiTextDone_ = true;
    for (FormPage* page : pages())
        page->InitUiText();

    MenuItemMain->setText(GetLocalText(QStringLiteral("Mirrel")));
    MenuItemExit->setText(GetLocalText(QStringLiteral("Exit")));
    MenuItemLockDb->setText(GetLocalText(QStringLiteral("Lock")) + QStringLiteral("            F2"));

    SetTrayHint(GetLocalText(QStringLiteral("Read and write with markdown.")));
    setWindowTitle(GetAppTitle());
    pageInputPwd_->focusPassword();
    dmDb.SetUiText(GetLocalText(QStringLiteral("Items without tag")), GetLocalText(QStringLiteral("Conflicted item")));
}

void TFormMain::ShowPrompt(const QString& msg, bool show_success) {
    layoutMessage_->showMessage(msg, show_success);
}

QString TFormMain::GetActionResultMsg(MrActionResult par) const {
    const char* key = "Unknown error!";
    switch (par) {
    case MRR_SUCCESS:
        key = "Successfully!";
        break;
    case MRR_INVALID_PATH:
        key = "Invalid path!";
        break;
    case MRR_INVALID_PWD:
        key = "Incorrect password!";
        break;
    case MRR_INVALID_INPUT:
        key = "Input invalid!";
        break;
    case MRR_INVALID_DB_VERSION:
        key = "Db version is unavailable!";
        break;
    case MRR_FILE_EXITED:
        key = "File existed!";
        break;
    case MRR_SERVER_ERROR:
        key = "Server error!";
        break;
    case MRR_DB_LOCKED:
        key = "The database has been locked!";
        break;
    default:
        break;
    }
    return GetLocalText(QString::fromLatin1(key));
}

void TFormMain::ShowActionResult(MrActionResult par) {
    ShowPrompt(GetActionResultMsg(par), par == MRR_SUCCESS);
}

void TFormMain::ShowWaiter(bool displayed) {
    layoutWaiter_->showWaiter(displayed);
}
