// The main window's life cycle: creation, the first-run and normal starts, the lock and unlock, the overrides
// of the window base, the keys of the window, and the save-state and destruction steps at exit.
#include "mainform/TFormMain.h"

#include "TdmNet.h"
#include "app/EventGuard.h"
#include "cloud/NetDispatcher.h"
#include "data/TdmDb.h"
#include "longwork/StoreWaiter.h"
#include "overlays/LayoutCaptcha.h"
#include "overlays/LayoutWaiter.h"
#include "overlays/MultiViewMain.h"
#include "pages/cloud/PageSync.h"
#include "pages/database/PageInputPwd.h"
#include "pages/database/PageModifyPwd.h"
#include "pages/options/PageOption.h"
#include "pages/record/MrTags.h"
#include "pages/record/PageDetail.h"
#include "pages/recordlist/PageHome.h"
#include "sql/SqlCipher.h"
#include "sql/SqlError.h"
#include "widgets/DesignKit.h"
#include "widgets/UiMath.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <utility>

TFormMain::TFormMain(TdmDb& db, TdmNet* net, const WinPlatform& platform, QWidget* parent)
    : TfrmDock(platform, parent), dmDb(db), dmNet(net) {
    CreateDesign();
    // The store's long work runs beside the window from now on; the window refuses new work while a lock waits.
    storeWaiter_ = new StoreWaiter(
        *this, *layoutWaiter_, [this](const QString& key) { return GetLocalText(key); },
        [this] { return lockWaitRanOut() || closing_; }, [this] { return keepsHeldInput(); });
    dmDb.setWorkRunner(
        [this](mirrel::WorkControl& control, const std::function<void()>& work) { storeWaiter_->run(control, work); });
    storeLockWait_ = new QTimer(this);
    storeLockWait_->setSingleShot(true);
    storeLockWait_->setInterval(kLockWaitMs);
    connect(storeLockWait_, &QTimer::timeout, this, [this] {
        DebugLog(QStringLiteral("The lock cancels the store's work"));
        dmDb.cancelWork();
    });
    connect(storeWaiter_, &StoreWaiter::workEnded, this, [this] {
        if (storeLockPending_)
            QTimer::singleShot(0, this, [this] { Guarded([this] { RunPendingStoreLock(); }, this); });
    });
    ConnectEvents();
    // The window takes every drop: no control keeps a dropped text for itself.
    for (QWidget* child : findChildren<QWidget*>())
        child->setAcceptDrops(false);
    setAcceptDrops(true);
    ConnectCloud();
    // The window's own keys (Esc, F1) are seen before the focused control handles them.
    qApp->installEventFilter(this);
}

TFormMain::~TFormMain() {
    qApp->removeEventFilter(this);
    dmDb.setWorkRunner(nullptr);
    FormDestroy();
}

// --- Creation and start ---

void TFormMain::FormCreate() {
    TfrmDock::FormCreate();
    InitUiText();
    _FirstClickInBrowser = false;
    if (m_bFirstRun) {
        FirstStartUp();
        ReportClient();
    } else {
        StartUpAfterFirstPaint();
    }
}

void TFormMain::FirstStartUp() {
    placeFramed([this] { centreOnScreen(); });
    pageDetail()->ShowHelpMode(true);
    pageDetail_->ShowHelp();
    // Starting with the session is a convenience: a configuration folder that cannot be written must not stop
    // the first start.
    try {
        SetStartupFlag(true);
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Starting with the session could not be switched on: ") + QString::fromUtf8(e.what()));
    }
    StartWelcome();
}

void TFormMain::leaveFirstRunHelp() {
    pageDetail()->ShowHelpMode(false);
    m_bFirstRun = false;
    StartUp();
}

void TFormMain::StartUp() {
    SetActiveTab(pageInputPwd_);
    LoadSettings();
    OpenLastDatabase();
    FormResize();
}

void TFormMain::StartUpAfterFirstPaint() {
    // Opening a database costs a key derivation even when it fails: the password page is on screen first.
    SetActiveTab(pageInputPwd_);
    LoadSettings();
    openPending_ = true;
    // A window that is never painted (started hidden, no compositor) still opens its database. The timer's name
    // is a test hook: a test waits for its shot to see that an opening that should not run did not.
    auto* fallback = new QTimer(this);
    fallback->setObjectName(QStringLiteral("TimerPendingOpen"));
    fallback->setSingleShot(true);
    connect(fallback, &QTimer::timeout, this, &TFormMain::RunPendingOpen);
    fallback->start(250);
}

void TFormMain::RunPendingOpen() {
    if (!openPending_)
        return;
    openPending_ = false;
    Guarded(
        [this] {
            OpenLastDatabase();
            FormResize();
        },
        this);
    // The report is the first request, which loads the HTTP library and its many libraries: the first paint
    // does not wait for the loader.
    ReportClient();
}

void TFormMain::ReportClient() {
    if (dmNet)
        dmNet->DoReportTask(GetAppVersion());
}

QString TFormMain::GetAppVersion() {
    return QCoreApplication::applicationVersion();
}

QString TFormMain::GetAppTitle() const {
    return GetLocalText(QStringLiteral("Mirrel"));
}

// --- Page switching and the lock ---

bool TFormMain::PageAllowedWhileLocked(QWidget* page) const {
    // A new database chosen in the drawer asks for its password on the password change page.
    return page == pageInputPwd_ || (page == pageModifyPwd_ && _PasswordType == mrpDatabase);
}

void TFormMain::SetActiveTab(QWidget* page) {
    if (locked_ && !PageAllowedWhileLocked(page)) {
        ShowInputPassword(mrpLock, GetCurrentDatabasePath());
        return;
    }
    TabMain->setCurrentWidget(page);
}

void TFormMain::TabMainChange(int index) {
    if (locked_ && !PageAllowedWhileLocked(TabMain->widget(index))) {
        // Whatever switched the page, a locked window shows no content.
        ShowInputPassword(mrpLock, GetCurrentDatabasePath());
        return;
    }
    if (pageSync_ && TabMain->widget(index) != pageSync_)
        pageSync_->StopWechatPage();
    if (index == 0) {
        pageInputPwd_->focusPassword();
        return;
    }
    // The keyboard follows the page: a control of the page left behind would take keys where nobody sees them.
    QWidget* keyboard = focusWidget();
    if (!isVisible() || !keyboard || keyboard->isVisible())
        return;
    QWidget* remembered = TabMain->widget(index)->focusWidget();
    if (remembered && remembered->isVisible())
        remembered->setFocus(Qt::OtherFocusReason);
    else
        keyboard->clearFocus();
}

void TFormMain::ApplyLockState() {
    // While locked the drawer offers only its database choice.
    multiViewMain_->setLocked(locked_);
    ActionOpenHelp->setEnabled(!locked_);
}

void TFormMain::ClearOnLock() {
    for (FormPage* page : pages())
        page->clearOnLock();
    layoutCaptcha_->clearOnLock();
    // The store keeps its edit buffer (with the record password it was opened with) and its tag list across a
    // close; a locked window keeps neither.
    dmDb.DropRecordBuffer();
    mirrel::MemTable& tags = dmDb.ClientDataSetTags();
    if (tags.isActive()) {
        if (tags.isEditing())
            tags.cancel();
        tags.emptyTable();
    }
}

void TFormMain::OnHide() {
    TfrmDock::OnHide();
    // A lock during the first run's help ends the help as its back button would: the window then has its
    // settings, its recent list and a current database to ask the password of.
    if (m_bFirstRun)
        leaveFirstRunHelp();
    RunPendingOpen();
    // The record was saved (or its changes given up) before the window left the screen.
    if (pageDetail_ && pageDetail_->isHelpShown())
        pageDetail_->ShowHelpMode(false);
    HideDrawer();
    dmDb.CloseDataSet();
    locked_ = true;
    ClearOnLock();
    ShowInputPassword(mrpLock, GetCurrentDatabasePath());
    ApplyLockState();
    StopDockTimers();
    // Ctrl+F2 or the tray while the lock waited: the window comes back now, on the lock page.
    if (std::exchange(showAfterLock_, false))
        QTimer::singleShot(0, this, [this] { Guarded([this] { ShowCentered(); }, this); });
}

bool TFormMain::isStoreBusy() const {
    return storeWaiter_ && storeWaiter_->isWaiting();
}

bool TFormMain::isLockPending() const {
    return storeLockPending_ || (netDispatcher_ && netDispatcher_->isLockPending());
}

bool TFormMain::lockWaitRanOut() const {
    return (storeLockPending_ && !storeLockWait_->isActive()) ||
           (netDispatcher_ && netDispatcher_->isLockPending() && netDispatcher_->isCancelledForLock());
}

void TFormMain::noteForUnlock(const QString& text) {
    unlockNotice_ = text;
}

bool TFormMain::PostponeLock() {
    // A cloud operation runs: the dispatcher runs the lock when it ends, and cancels it after kLockWaitMs.
    if (netDispatcher_ && netDispatcher_->PostponeLock()) {
        LeaveScreenForLock();
        return true;
    }
    if (isStoreBusy()) {
        DebugLog(QStringLiteral("The lock waits for the store's work to end"));
        if (!storeLockPending_)
            storeLockWait_->start();
        storeLockPending_ = true;
        LeaveScreenForLock();
        return true;
    }
    return !SaveBeforeLock();
}

void TFormMain::LeaveScreenForLock() {
    CloseModalDialogs();
    if (CanLeaveScreen() && isVisible()) {
        hide();
        RemoveTrayIcon();
    }
}

void TFormMain::RunPendingStoreLock() {
    // The work's caller has had its say; work started since keeps the lock waiting.
    if (!storeLockPending_ || isStoreBusy())
        return;
    storeLockPending_ = false;
    storeLockWait_->stop();
    HideMainForm();
}

void TFormMain::ShowCentered() {
    if (isLockPending()) {
        showAfterLock_ = true;
        return;
    }
    TfrmDock::ShowCentered();
}

void TFormMain::ShowFromTray() {
    if (isLockPending()) {
        showAfterLock_ = true;
        return;
    }
    TfrmDock::ShowFromTray();
}

bool TFormMain::SaveBeforeLock() {
    // A lock asked for while a question about a failed save is open waits for its answer.
    if (askingSave_)
        return false;
    // Locked already, or before the start has opened a database, or no record opened yet: nothing is being edited.
    if (!isDatabaseOpen() || !pageDetail_)
        return true;
    // The lock closes the store: a file that is gone would take the whole database with it.
    if (const QString gone = FileGoneText(); !gone.isEmpty() && OfferFileBack(gone) != FileBack::Saved)
        return false;
    for (;;) {
        try {
            if (TabMain->currentWidget() == pageDetail_)
                pageDetail_->toolDoneClick();
            else
                // A record left open behind another page (its password change page) keeps what was typed into it.
                pageDetail_->SaveCurrentRecord(false);
            return true;
        } catch (...) {
            const QString why = CurrentExceptionText();
            DebugLog(QStringLiteral("The record could not be saved before the lock: ") + why);
            switch (AskSaveFailed(why, SaveFailedBefore::Lock)) {
            case SaveFailedAnswer::Retry:
                break;
            case SaveFailedAnswer::Discard:
                // The lock's clearing cancels the edit buffer and empties the editors.
                return true;
            case SaveFailedAnswer::Stay:
                return false;
            }
        }
    }
}

bool TFormMain::SaveBeforeExit() {
    if (askingSave_)
        return false;
    // Work under way keeps the store: the exit's own save follows it, once the work has ended or been cancelled.
    if (locked_ || !isDatabaseOpen() || isStoreBusy() || isLockPending() || !pageDetail_)
        return true;
    if (const QString gone = FileGoneText(); !gone.isEmpty()) {
        switch (OfferFileBack(gone, GetLocalText(QStringLiteral("Discard changes and exit")))) {
        case FileBack::Saved:
            break;
        case FileBack::Leave:
            pageDetail_->clearOnLock();
            dmDb.DropRecordBuffer();
            return true;
        case FileBack::Stay:
            return closing_;
        }
    }
    for (;;) {
        try {
            pageDetail_->SaveCurrentRecord(false);
            return true;
        } catch (...) {
            const QString why = CurrentExceptionText();
            DebugLog(QStringLiteral("The record could not be saved before the exit: ") + why);
            switch (AskSaveFailed(why, SaveFailedBefore::Exit)) {
            case SaveFailedAnswer::Retry:
                break;
            case SaveFailedAnswer::Discard:
                pageDetail_->clearOnLock();
                dmDb.DropRecordBuffer();
                return true;
            case SaveFailedAnswer::Stay:
                // An exit that nobody answers came meanwhile: it goes on, and its own save keeps the text.
                return closing_;
            }
        }
    }
}

QString TFormMain::FileGoneText() const {
    if (!isDatabaseOpen() || dmDb.OpenFilePlace() == TdmDb::FilePlace::InPlace)
        return QString();
    return QString::fromStdString(mirrel::userText(TdmDb::kFileGoneText, {dmDb.connectionPath().toStdString()}));
}

TFormMain::SaveFailedAnswer TFormMain::AskSaveFailed(const QString& why, SaveFailedBefore before) {
    const bool lock = before == SaveFailedBefore::Lock;
    // The record stays on screen with its question: a window in the tray comes back for it.
    if (!isVisible() || isMinimized())
        ShowAndActivate();
    QMessageBox box(QMessageBox::Warning, GetAppTitle(),
                    GetLocalText(QStringLiteral("The record could not be saved!")) + QLatin1Char('\n') +
                        GetMessageText(why),
                    QMessageBox::NoButton, this);
    const QString prefix = lock ? QStringLiteral("Lock") : QStringLiteral("Exit");
    box.setObjectName(prefix + QStringLiteral("SaveFailed"));
    box.setTextFormat(Qt::PlainText);
    QPushButton* retry = box.addButton(GetLocalText(QStringLiteral("Retry")), QMessageBox::AcceptRole);
    retry->setObjectName(QStringLiteral("Button%1Retry").arg(prefix));
    QPushButton* discard = box.addButton(
        GetLocalText(lock ? QStringLiteral("Discard changes and lock") : QStringLiteral("Discard changes and exit")),
        QMessageBox::DestructiveRole);
    discard->setObjectName(QStringLiteral("Button%1Discard").arg(prefix));
    QPushButton* stay = box.addButton(GetLocalText(QStringLiteral("Cancel")), QMessageBox::RejectRole);
    stay->setObjectName(QStringLiteral("Button%1Stay").arg(prefix));
    box.setDefaultButton(retry);
    box.setEscapeButton(stay);
    askingSave_ = true;
    box.exec();
    askingSave_ = false;
    if (closing_ || box.clickedButton() == stay)
        return SaveFailedAnswer::Stay;
    return box.clickedButton() == discard ? SaveFailedAnswer::Discard : SaveFailedAnswer::Retry;
}

bool TFormMain::AskYesNo(const QString& text) {
    QMessageBox box(QMessageBox::Question, GetAppTitle(), text, QMessageBox::Yes | QMessageBox::No, this);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    const bool yes = box.exec() == QMessageBox::Yes;
    // A lock or an exit closes the box; what it asked about is gone with it.
    return yes && !locked_ && !closing_;
}

// --- Overrides of the window base ---

int TFormMain::LockMinutes(double spinValue) {
    return int(RoundHalfEven(spinValue));
}

bool TFormMain::TimeToLockRule(double spinValue, int idleSeconds) {
    const int minutes = LockMinutes(spinValue);
    return minutes > 0 && idleSeconds > minutes * 60;
}

bool TFormMain::TimeToLock(int idleSeconds) {
    // A locked window that cannot leave the screen has nothing more to lock.
    if (locked_ && !CanLeaveScreen())
        return false;
    const bool lock = TimeToLockRule(lockTime(), idleSeconds);
    DebugLog(QStringLiteral("TimeToLock: idle %1 s, lock after %2 min: %3")
                 .arg(idleSeconds)
                 .arg(LockMinutes(lockTime()))
                 .arg(lock ? QStringLiteral("True") : QStringLiteral("False")));
    return lock;
}

bool TFormMain::LockEnabled() {
    return LockMinutes(lockTime()) > 0;
}

double TFormMain::lockTime() const {
    return pageOption_ ? pageOption_->lockTime() : lockMinutes_;
}

void TFormMain::OnF1() {
    if (!isVisible() || (pageDetail_ && pageDetail_->isHelpShown()) || isStoreBusy())
        return;
    // The locked window shows no help, on whichever page the lock allows.
    if (locked_ || (TabMain->currentWidget() == pageInputPwd_ && _PasswordType == mrpLock))
        return;
    DebugLog(QStringLiteral("OnF1 working"));
    if (TabMain->currentWidget() == pageDetail_)
        pageDetail_->SaveCurrentRecord(true);
    HideDrawer();
    pageDetail()->showHelpFrom(TabMain->currentWidget());
}

void TFormMain::ActionOpenHelpExecute() {
    OnF1();
}

void TFormMain::OnClickInBrowser() {
    const auto startEditing = [this] {
        if (!pageDetail_ || pageDetail_->isHelpShown() || !std::exchange(pressInBrowser_, false) || isStoreBusy())
            return;
        DebugLog(QStringLiteral("OnClickInBrowser in Mainform"));
        pageDetail_->toolEditClick();
        mirrel::MemTable& record = dmDb.ClientDataSetRecord();
        if (record.isActive() && !record.isEditing())
            record.edit();
        if (!_FirstClickInBrowser) {
            _FirstClickInBrowser = true;
            ShowDrawer();
            HideDrawer();
        }
    };
    if (pressInBrowser_) {
        startEditing();
        return;
    }
    // The raw release comes on a connection of its own and may be read before the window's own press: look
    // again once that press has been handled.
    QTimer::singleShot(50, this, [startEditing] { Guarded(startEditing); });
}

bool TFormMain::IsBrowserWidget(QWidget* widget) const {
    return pageDetail_ && pageDetail_->isBrowserWidget(widget);
}

void TFormMain::dragEnterEvent(QDragEnterEvent* event) {
    dragMoveEvent(event);
}

void TFormMain::dragMoveEvent(QDragMoveEvent* event) {
    Qt::DropAction action = Qt::IgnoreAction;
    if (pageDetail()->DragOver(event->mimeData(), event->possibleActions(), action)) {
        event->setDropAction(action);
        event->accept();
    } else {
        event->ignore();
    }
}

void TFormMain::dropEvent(QDropEvent* event) {
    Qt::DropAction action = Qt::IgnoreAction;
    if (!pageDetail()->DragOver(event->mimeData(), event->possibleActions(), action)) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
    Guarded([&] { pageDetail_->DragDrop(event->mimeData()); }, this);
}

// --- Keys, size, drawer ---

void TFormMain::FormKeyDown(int key) {
    if (key == Qt::Key_Escape) {
        ShowWaiter(false);
        if (pageDetail_)
            pageDetail_->CommitTagEdit();
    } else if (key == Qt::Key_F1) {
        OnF1();
    }
}

void TFormMain::FormResize() {
    if (pageDetail_)
        pageDetail_->fitWindowWidth(width());
}

void TFormMain::resizeEvent(QResizeEvent* event) {
    TfrmDock::resizeEvent(event);
    LayoutOverlays();
    Guarded([this] { FormResize(); }, this);
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
    if (openPending_ && event->type() == QEvent::Paint && watched == pageInputPwd_)
        QTimer::singleShot(0, this, &TFormMain::RunPendingOpen);
    // A window shown again (Ctrl+F2, the tray) on the password page takes the password at once.
    if (watched == this && event->type() == QEvent::WindowActivate && TabMain->currentWidget() == pageInputPwd_ &&
        !isDrawerShown())
        pageInputPwd_->focusPassword();
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // Judged by the point, so that the press's way up the parents gives the same answer at every step.
        QWidget* under = QApplication::widgetAt(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        pressInBrowser_ = under && IsBrowserWidget(under);
    }
    if (event->type() == QEvent::KeyPress) {
        // A key goes first to the focused control (or the window), then up its parents: act on its first stop.
        QWidget* first = QApplication::focusWidget();
        if (!first)
            first = QApplication::activeWindow();
        if (first && watched == first && first->window() == this) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            Guarded([&] { FormKeyDown(key); }, this);
        }
        return false;
    }
    return TfrmDock::eventFilter(watched, event);
}

void TFormMain::ShowDrawer() {
    multiViewMain_->openDrawer();
}

void TFormMain::HideDrawer() {
    multiViewMain_->closeDrawer();
    // The keyboard leaves the drawer for the password box, not for whatever control follows it.
    if (TabMain->currentWidget() == pageInputPwd_)
        pageInputPwd_->focusPassword();
}

bool TFormMain::isDrawerShown() const {
    return multiViewMain_->isOpen();
}

// --- Exit ---

void TFormMain::MenuItemExitClick() {
    exitByUser_ = true;
    close();
}

void TFormMain::closeEvent(QCloseEvent* event) {
    // The window manager's close button is the user's, unless the session is ending: the session manager's
    // end closes the windows the same way.
    const bool byUser = std::exchange(exitByUser_, false) || (event->spontaneous() && !sessionEnding_);
    if (!closing_ && byUser && !SaveBeforeExit()) {
        event->ignore();
        return;
    }
    userExit_ = byUser && !closing_;
    // Closing the main window ends the program; the save-state steps run once the event loop has ended.
    closing_ = true;
    CloseModalDialogs();
    event->accept();
    QCoreApplication::quit();
}

void TFormMain::reportAtExit(const QString& text) const {
    DebugLog(text);
    std::fprintf(stderr, "mirrel: %s\n", text.toLocal8Bit().constData());
}

bool TFormMain::SaveRecordAtExit() {
    // While the store's work runs the record waits: the program's end saves it once the work has ended.
    if (locked_ || isStoreBusy() || !isDatabaseOpen() || !pageDetail_)
        return true;
    QElapsedTimer waited;
    waited.start();
    QString why;
    for (;;) {
        try {
            pageDetail_->SaveCurrentRecord(false);
            return true;
        } catch (const mirrel::SqlError& e) {
            why = CurrentExceptionText();
            // Another program that holds the file (a backup, a reader) lets go of it soon, or never.
            const bool held = e.primaryCode() == SQLITE_BUSY || e.primaryCode() == SQLITE_LOCKED;
            if (held && !waited.hasExpired(exitSaveWaitMs_)) {
                QThread::msleep(100);
                continue;
            }
        } catch (...) {
            why = CurrentExceptionText();
        }
        break;
    }
    const QString kept = TdmDb::UnsavedRecordsPath(dmDb.connectionPath());
    try {
        if (!dmDb.KeepUnsavedRecord()) {
            reportAtExit(QStringLiteral("The record could not be saved: ") + why);
            return true;
        }
    } catch (...) {
        reportAtExit(QStringLiteral("The record could not be saved (%1), nor kept in %2 (%3); what was typed is lost.")
                         .arg(why, kept, CurrentExceptionText()));
        return false;
    }
    reportAtExit(QStringLiteral("The record could not be saved (%1); it is kept in %2, and the next opening of the "
                                "database offers to bring it back.")
                     .arg(why, kept));
    return true;
}

QString TFormMain::SaveWindowState() {
    QString failed;
    const auto attempt = [&failed](const std::function<void()>& step) {
        try {
            step();
        } catch (...) {
            if (failed.isEmpty())
                failed = CurrentExceptionText();
        }
    };
    attempt([this] { TfrmDock::FormSaveState(); });
    if (settingsLoaded_)
        attempt([this] { SaveSettings(); });
    return failed;
}

void TFormMain::SaveSessionState() {
    sessionEnding_ = true;
    // The record first; a session that goes on keeps it in the editor when its save fails, and the exit that
    // ends the session keeps it aside.
    if (!locked_ && !isStoreBusy() && isDatabaseOpen() && pageDetail_) {
        try {
            pageDetail_->SaveCurrentRecord(false);
        } catch (...) {
            reportAtExit(QStringLiteral("The record could not be saved for the session: ") + CurrentExceptionText());
        }
    }
    if (const QString failed = SaveWindowState(); !failed.isEmpty())
        reportAtExit(failed);
}

void TFormMain::SaveOnLostDisplay() {
    DebugLog(QStringLiteral("The X11 connection broke: the open record is saved"));
    openPending_ = false;
    // The process ends from here: work under way is rolled back first, so the save finds the store free.
    storeWaiter_->cancelAndWait();
    SaveRecordAtExit();
    dmDb.CloseDataSet();
}

void TFormMain::FormSaveState() {
    // An exit before the start opened its database has nothing to open any more.
    openPending_ = false;
    // Nobody is asked now: a file that is gone takes the database with it, which the exit status says.
    const bool fileKept = locked_ || isStoreBusy() || FileGoneText().isEmpty();
    if (!fileKept)
        reportAtExit(QStringLiteral("The database file %1 was deleted or replaced while it was open: the database "
                                    "Mirrel held is in no file.")
                         .arg(dmDb.connectionPath()));
    const bool recordKept = SaveRecordAtExit();
    const QString failed = SaveWindowState();
    dmDb.CloseDataSet();
    exitStatus_ = fileKept && recordKept && failed.isEmpty() ? 0 : 1;
    if (failed.isEmpty())
        return;
    reportAtExit(failed);
    // The user who asked for the exit is there to read why the settings were not kept, unless told already.
    if (std::exchange(userExit_, false) && !settingsProblemTold_)
        ShowErrorBox(failed);
}

void TFormMain::FormDestroy() {
    if (destroyed_)
        return;
    destroyed_ = true;
    TfrmDock::FormDestroy();
    if (pageDetail_)
        pageDetail_->RecordTagsPanel().Clear();
}

// --- Wiring ---

using design::connectGuarded;

void TFormMain::ConnectEvents() {
    connect(TabMain, &QStackedWidget::currentChanged, this,
            [this](int index) { Guarded([&] { TabMainChange(index); }, this); });

    connectGuarded(this, ChangeTabActionHome, &QAction::triggered, [this] { SetActiveTab(pageHome_); });
    connectGuarded(this, PreviousTabAction1, &QAction::triggered,
                   [this] { SetActiveTab(pageAt(qMax(0, TabMain->currentIndex() - 1))); });

    connectGuarded(this, ActionOpenHelp, &QAction::triggered, [this] { ActionOpenHelpExecute(); });
}
