// Choosing and opening databases: the opening at start-up, the password page for a database, the lock and a
// record, the recent list of the drawer and its open button. The current database is the first entry of the
// recent list; opening a database successfully is what ends a lock.
#include "MrListBoxItem.h"
#include "TFormMain.h"
#include "TdmDb.h"
#include "TdmNet.h"
#include "pages/PageHome.h"
#include "pages/PageInputPwd.h"
#include "pages/PageOpenedDb.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

void TFormMain::OpenLastDatabase() {
    QString path = GetCurrentDatabasePath();
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        path = GetDefaultDatabasePath();
        if (!QFileInfo::exists(path))
            dmDb.CreateDatabase(path, QString());
    }
    OpenDatabaseFile(path, false);
}

void TFormMain::OpenDatabaseFile(const QString& path, bool skipIfCurrent) {
    if (skipIfCurrent && path == GetCurrentDatabasePath())
        return;
    const MrActionResult result = dmDb.OpenDatabase(path, QString());
    // The store has left the previous file whatever the result: the chosen file is the current one now.
    AddRecentDatabase(path);
    if (result == MRR_SUCCESS)
        DatabaseOpened(path);
    else if (result == MRR_INVALID_PWD || result == MRR_DB_LOCKED)
        ShowInputPassword(mrpDatabase, path);
    else
        ShowActionResult(result);
}

void TFormMain::OpenDatabaseWithPassword(const QString& path) {
    const MrActionResult result = dmDb.OpenDatabase(path, pageInputPwd_->enteredPassword());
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
    pageOpenedDb_->setDatabasePath(path);
    if (TabMain->currentWidget() != pageHome_)
        SetActiveTab(pageHome_);
    if (isVisible() && LockEnabled() && !TimerLock->isActive())
        TimerLock->start();
    if (dmNet)
        dmNet->DoGetSyncedFlagTask();
}

void TFormMain::AddRecentDatabase(const QString& path) {
    for (int i = 0; i < ListViewRecent->count(); ++i) {
        if (ListViewRecent->item(i)->data(Qt::UserRole).toString() == path) {
            delete ListViewRecent->takeItem(i);
            break;
        }
    }
    auto* item = new QListWidgetItem;
    ListViewRecent->insertItem(0, item);
    FillRecentItem(path, item);
    const QString name = QFileInfo(path).completeBaseName();
    LabelDbName->setText(name);
    setWindowTitle(GetAppTitle() + QStringLiteral(" - ") + name);
    // Before the settings are loaded, saving them would write the defaults over the user's.
    if (settingsLoaded_)
        SaveSettings();
}

void TFormMain::FillRecentItem(const QString& path, QListWidgetItem* item) {
    item->setText(QFileInfo(path).completeBaseName());
    item->setData(Qt::UserRole, path);
    item->setToolTip(path);
    item->setIcon(QIcon(ImageDb->pixmap()));
}

QString TFormMain::GetCurrentDatabasePath() const {
    return ListViewRecent->count() > 0 ? ListViewRecent->item(0)->data(Qt::UserRole).toString() : QString();
}

void TFormMain::ShowInputPassword(MrPasswordType kind, const QString& tip) {
    _PasswordType = kind;
    pageInputPwd_->prepare(kind, tip);
    if (TabMain->currentWidget() == pageInputPwd_)
        pageInputPwd_->focusPassword();
    else
        SetActiveTab(pageInputPwd_);
}

void TFormMain::ListViewRecentItemClick(QListWidgetItem* item) {
    if (!item)
        return;
    const QString path = item->data(Qt::UserRole).toString();
    HideDrawer();
    if (QFileInfo::exists(path))
        OpenDatabaseFile(path, true);
    else
        delete ListViewRecent->takeItem(ListViewRecent->row(item));
}

void TFormMain::ButtonOpenDbClick() {
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("OpenDialogOpen"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("mrdbx"));
    dialog.setNameFilters({QStringLiteral("Mirrel database (*.mrdbx)"), QStringLiteral("All files (*.*)")});
    const QString folder = QFileInfo(GetCurrentDatabasePath()).absolutePath();
    dialog.setDirectory(!GetCurrentDatabasePath().isEmpty() && QDir(folder).exists() ? folder : GetDataFolder());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty() || closing_)
        return;
    HideDrawer();
    OpenDatabaseFile(dialog.selectedFiles().front(), true);
}
