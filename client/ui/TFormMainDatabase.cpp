// Choosing and opening databases: the opening at start-up, the opening of a file chosen in the drawer, the
// password page for a database, the lock and a record. The current database is the first entry of the
// drawer's recent list; opening a database successfully is what ends a lock.
#include "TFormMain.h"

#include "EventGuard.h"
#include "RegularFile.h"
#include "SqlError.h"
#include "TdmDb.h"
#include "TdmNet.h"
#include "overlays/MultiViewMain.h"
#include "pages/PageHome.h"
#include "pages/PageInputPwd.h"
#include "pages/PageModifyPwd.h"
#include "pages/PageOpenedDb.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTimer>

#include <utility>

void TFormMain::OpenLastDatabase() {
    QString path = GetCurrentDatabasePath();
    // A last database that is no database any more (a folder, a FIFO in its place) starts the default one.
    if (!path.isEmpty() && !RefuseDatabasePath(path).isEmpty()) {
        ShowPrompt(RefuseDatabasePath(path), false);
        path.clear();
    }
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        path = GetDefaultDatabasePath();
        if (!QFileInfo::exists(path))
            dmDb.CreateDatabase(path, QString());
    }
    OpenDatabaseFile(path, false);
}

void TFormMain::OpenDatabaseFile(const QString& file, bool skipIfCurrent) {
    // The recent list holds absolute paths: so must the comparison.
    const QString path = QFileInfo(file).absoluteFilePath();
    if (skipIfCurrent && path == GetCurrentDatabasePath())
        return;
    // The current database stays open: what was chosen is no database.
    if (const QString refused = RefuseDatabasePath(path); !refused.isEmpty()) {
        ShowPrompt(refused, false);
        return;
    }
    const MrActionResult result = dmDb.OpenDatabase(path, QString());
    // The store has left the previous file whatever the result: the chosen file is the current one now.
    AddRecentDatabase(path);
    // A lock or the program's end cancelled the opening: the lock page asks for this file's password.
    if (dmDb.LastWorkCancelled() || closing_)
        return;
    if (result == MRR_SUCCESS)
        DatabaseOpened(path);
    else if (result == MRR_INVALID_PWD || result == MRR_DB_LOCKED) {
        ShowInputPassword(mrpDatabase, path);
        // For a file that another process holds the password page alone would ask for a password the file may
        // not have.
        if (result == MRR_DB_LOCKED && dmDb.LastOpenFoundFileHeld())
            ShowActionResult(result);
    } else
        ShowActionResult(result);
}

QString TFormMain::RefuseDatabasePath(const QString& path) const {
    // The recent list keeps one path a line.
    if (path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r')))
        return GetLocalText(QStringLiteral("A database path cannot hold a line break."));
    if (LookAtDatabaseFile(path) == DatabaseFileLook::NotADatabase)
        return GetLocalText(QStringLiteral("\"%1\" is not a database file.")).arg(path);
    return QString();
}

void TFormMain::OpenDatabaseWithPassword(const QString& path) {
    const MrActionResult result = dmDb.OpenDatabase(path, pageInputPwd_->enteredPassword());
    if (dmDb.LastWorkCancelled() || closing_)
        return;
    if (result != MRR_SUCCESS) {
        ShowActionResult(result);
        return;
    }
    // The password has done its work; it does not stay in a hidden box.
    pageInputPwd_->clearPassword();
    DatabaseOpened(pageInputPwd_->tipText());
}

void TFormMain::DatabaseOpened(const QString& path) {
    locked_ = false;
    ApplyLockState();
    if (multiViewMain_->markCurrentOpened() && settingsLoaded_)
        SaveSettings();
    pageOpenedDb_->setDatabasePath(path);
    pageHome_->databaseOpened();
    if (TabMain->currentWidget() != pageHome_)
        SetActiveTab(pageHome_);
    if (isVisible() && LockEnabled() && !TimerLock->isActive())
        TimerLock->start();
    if (dmNet)
        dmNet->DoGetSyncedFlagTask();
    QStringList notices;
    // What the last lock cancelled.
    if (!unlockNotice_.isEmpty())
        notices << std::exchange(unlockNotice_, QString());
    if (dmDb.DatabaseReadOnly())
        notices << GetMessageText(QString::fromLatin1(mirrel::SqlError::kReadOnlyText));
    if (dmDb.FileUnguarded())
        notices << GetLocalText(QStringLiteral("The database's folder cannot hold a lock: another copy of Mirrel "
                                               "could open this database at the same time."));
    if (!notices.isEmpty())
        ShowPrompt(notices.join(QLatin1Char('\n')), false);
    // Only a file that is there costs the question its key derivation; a database that can only be read keeps
    // the question for an opening that can add the records.
    if (!dmDb.DatabaseReadOnly() && QFileInfo::exists(TdmDb::UnsavedRecordsPath(path)))
        QTimer::singleShot(0, this, [this, session = dmDb.DatabaseSession()] {
            if (session == dmDb.DatabaseSession())
                Guarded([this] { OfferUnsavedRecords(); }, this);
        });
}

void TFormMain::OfferUnsavedRecords() {
    if (locked_ || closing_ || isStoreBusy() || !isDatabaseOpen())
        return;
    const quint64 session = dmDb.DatabaseSession();
    const int count = dmDb.UnsavedRecordCount();
    if (count == 0)
        return;
    QMessageBox box(QMessageBox::Question, GetAppTitle(),
                    GetLocalText(QStringLiteral("Text typed before Mirrel last ended could not be saved and was kept "
                                                "aside (%1 records). Add it to this database as new records?"))
                        .arg(count),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("UnsavedRecordsOffer"));
    box.setTextFormat(Qt::PlainText);
    // Either answer keeps the text: No leaves it aside, to be offered at the next opening.
    box.setDefaultButton(QMessageBox::Yes);
    if (box.exec() != QMessageBox::Yes || locked_ || closing_ || isStoreBusy() || session != dmDb.DatabaseSession())
        return;
    const int restored = dmDb.RestoreUnsavedRecords();
    ShowPrompt(GetLocalText(QStringLiteral("Records brought back")) + QStringLiteral(" : ") + QString::number(restored),
               true);
}

void TFormMain::AddRecentDatabase(const QString& path, bool opened) {
    multiViewMain_->putRecentFirst(path);
    if (opened)
        multiViewMain_->markCurrentOpened();
    setWindowTitle(GetAppTitle() + QStringLiteral(" - ") + QFileInfo(path).completeBaseName());
    // Before the settings are loaded, saving them would write the defaults over the user's.
    if (settingsLoaded_)
        KeepSettings();
}

bool TFormMain::isDatabaseOpen() const {
    return dmDb.FDConnectionData().isOpen();
}

QString TFormMain::GetCurrentDatabasePath() const {
    return multiViewMain_->currentPath();
}

void TFormMain::ShowInputPassword(MrPasswordType kind, const QString& tip) {
    _PasswordType = kind;
    pageInputPwd_->prepare(kind, tip);
    if (TabMain->currentWidget() == pageInputPwd_)
        pageInputPwd_->focusPassword();
    else
        SetActiveTab(pageInputPwd_);
}

void TFormMain::ShowModifyPassword(bool create, MrPasswordType kind, const QString& tip) {
    _PasswordType = kind;
    pageModifyPwd_->prepare(create, kind, tip);
    SetActiveTab(pageModifyPwd_);
    if (TabMain->currentWidget() == pageModifyPwd_)
        pageModifyPwd_->focusFirstBox();
}

void TFormMain::SetDialogInitialDir(QFileDialog& dialog) const {
    const QString current = GetCurrentDatabasePath();
    const QString folder = QFileInfo(current).absolutePath();
    dialog.setDirectory(!current.isEmpty() && QDir(folder).exists() ? folder : GetDataFolder());
}
