// Choosing and opening databases: the opening at start-up, the opening of a file chosen in the drawer, the
// password page for a database, the lock and a record. The current database is the first entry of the
// drawer's recent list; opening a database successfully is what ends a lock.
#include "mainform/TFormMain.h"

#include "TdmNet.h"
#include "app/EventGuard.h"
#include "data/TdmDb.h"
#include "overlays/MultiViewMain.h"
#include "pages/database/PageInputPwd.h"
#include "pages/database/PageModifyPwd.h"
#include "pages/database/PageOpenedDb.h"
#include "pages/recordlist/PageHome.h"
#include "recordview/RegularFile.h"
#include "sql/SqlError.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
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
    // The file the lock closed is what the password unlocks; another file at its path is opened only on request.
    if (!isDatabaseOpen() && path == dmDb.connectionPath()) {
        if (const TdmDb::FilePlace place = dmDb.OpenFilePlace(); place != TdmDb::FilePlace::InPlace) {
            const bool replaced = place == TdmDb::FilePlace::Replaced;
            QMessageBox box(
                QMessageBox::Warning, GetAppTitle(),
                GetLocalText(QStringLiteral("The database file %1 is not the one that was open when "
                                            "Mirrel was locked: it was deleted or replaced meanwhile."))
                        .arg(path) +
                    (replaced ? QLatin1Char('\n') + GetLocalText(QStringLiteral("Open the file that is there now?"))
                              : QString()),
                replaced ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, this);
            box.setObjectName(QStringLiteral("FileReplacedAtUnlock"));
            box.setTextFormat(Qt::PlainText);
            box.setDefaultButton(replaced ? QMessageBox::No : QMessageBox::Ok);
            if (box.exec() != QMessageBox::Yes || closing_)
                return;
        }
    }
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
    openedDatabasePath_ = path;
    if (pageOpenedDb_)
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

TFormMain::FileBack TFormMain::OfferFileBack(const QString& why, const QString& leaveText) {
    if (!isDatabaseOpen() || isStoreBusy() || closing_)
        return FileBack::Stay;
    // The question is the user's to answer: a window in the tray comes back for it.
    if (!isVisible() || isMinimized())
        ShowAndActivate();
    QMessageBox box(
        QMessageBox::Warning, GetAppTitle(),
        GetMessageText(why) + QLatin1Char('\n') +
            GetLocalText(QStringLiteral("Mirrel still holds the whole database: save it again to keep it.")),
        QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("FileGoneOffer"));
    box.setTextFormat(Qt::PlainText);
    QPushButton* again = box.addButton(GetLocalText(QStringLiteral("Save at its place")), QMessageBox::AcceptRole);
    again->setObjectName(QStringLiteral("ButtonFileSaveAgain"));
    QPushButton* elsewhere = box.addButton(GetLocalText(QStringLiteral("Save elsewhere...")), QMessageBox::AcceptRole);
    elsewhere->setObjectName(QStringLiteral("ButtonFileSaveElsewhere"));
    QPushButton* leave = nullptr;
    if (!leaveText.isEmpty()) {
        leave = box.addButton(leaveText, QMessageBox::DestructiveRole);
        leave->setObjectName(QStringLiteral("ButtonFileLeave"));
    }
    QPushButton* stay = box.addButton(GetLocalText(QStringLiteral("Cancel")), QMessageBox::RejectRole);
    stay->setObjectName(QStringLiteral("ButtonFileStay"));
    box.setDefaultButton(again);
    box.setEscapeButton(stay);
    // Locks asked for meanwhile wait for the answer, as they do for a failed save.
    askingSave_ = true;
    box.exec();
    askingSave_ = false;
    if (closing_ || locked_ || !isDatabaseOpen() || box.clickedButton() == nullptr || box.clickedButton() == stay)
        return FileBack::Stay;
    if (leave && box.clickedButton() == leave)
        return FileBack::Leave;

    QString target = dmDb.connectionPath();
    if (box.clickedButton() == elsewhere) {
        QFileDialog dialog(this, GetLocalText(QStringLiteral("Save database")));
        dialog.setObjectName(QStringLiteral("SaveDatabaseDialog"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setDefaultSuffix(QStringLiteral("mrdbx"));
        dialog.setNameFilters(
            {GetLocalText(QStringLiteral("Mirrel database (*.mrdbx)")), GetLocalText(QStringLiteral("All files (*)"))});
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // An existing name is refused below: no other file is written over from here.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        SetDialogInitialDir(dialog);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty() || closing_ || locked_)
            return FileBack::Stay;
        target = QFileInfo(dialog.selectedFiles().front()).absoluteFilePath();
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
            ShowActionResult(MRR_FILE_EXITED);
            return FileBack::Stay;
        }
    }
    const MrActionResult result = dmDb.SaveDatabaseTo(target);
    if (closing_)
        return FileBack::Stay;
    if (result != MRR_SUCCESS) {
        if (result == MRR_DB_LOCKED)
            ShowActionResult(result);
        else if (!dmDb.LastWorkCancelled())
            ShowPrompt(GetLocalText(QStringLiteral("The database could not be saved!")), false);
        return FileBack::Stay;
    }
    if (target != GetCurrentDatabasePath()) {
        AddRecentDatabase(target, true);
        pageOpenedDb_->setDatabasePath(target);
    }
    ShowPrompt(GetLocalText(QStringLiteral("The database is saved")), true);
    return FileBack::Saved;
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
    pageModifyPwd()->prepare(create, kind, tip);
    SetActiveTab(pageModifyPwd());
    if (TabMain->currentWidget() == pageModifyPwd_)
        pageModifyPwd()->focusFirstBox();
}

void TFormMain::SetDialogInitialDir(QFileDialog& dialog) const {
    const QString current = GetCurrentDatabasePath();
    const QString folder = QFileInfo(current).absolutePath();
    dialog.setDirectory(!current.isEmpty() && QDir(folder).exists() ? folder : GetDataFolder());
}
