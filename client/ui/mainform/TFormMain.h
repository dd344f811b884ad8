// The main window: the page control TabMain with its nine pages (password, record list, record detail,
// settings, comments, sign-in, notebook choice, database options, password change), the drawer, the toast,
// the busy overlay and the captcha overlay; its start on a first run and on later runs, the lock and unlock,
// the save-state steps at exit, the translation of its texts and the messages of store and cloud results,
// and the database opening sequence. Each page and overlay is a class of its own that owns its controls and
// their handlers (pages/, overlays/); the window holds what spans them, answers what a page asks it
// (PageHost) and does what a page's signals ask for (TFormMainPages.cpp).
//
// Lock states (the window base's states say where the window is; these say what it lets the user reach):
//   unlocked --HideMainForm: F2, the tray's "Lock", idle time-->                        locked
//   locked   --DatabaseOpened: the lock password, or a database chosen in the drawer--> unlocked
// (1) While locked, TabMain shows only the password page (and the password page of a new database chosen in
//     the drawer); any other switch ends on the lock page, and the drawer offers only its database choice.
// (2) A lock saves the record being edited when its text is not empty, then closes the store, which forgets
//     the key; every page then empties what it holds (clearOnLock): the editor, the link and login boxes, the
//     rendered view, the history list, the tag strip, the find bar and every password box, the captcha
//     overlay's too.
// (2a) The save comes before the window leaves the screen (SaveBeforeLock). A save that fails (the file held by
//     another process, a full disk) leaves the window shown and unlocked with a box that says why and offers
//     to retry, to discard the changes and lock, or to stay; locks asked for meanwhile wait for that answer.
//     So a hidden window is always a locked one or one whose lock waits (2b), and Ctrl+F2 never brings back
//     what a lock was to hide.
// (2b) A lock asked for while work runs beside the window (a cloud operation, the store's long work) takes the
//     window off the screen at once and waits for the work: work that ends within kLockWaitMs is kept, longer
//     work is cancelled and rolled back; then the lock runs as ever. Meanwhile (isLockPending) nothing shows
//     the window: Ctrl+F2, the tray and a second start bring it back once the lock has run, on the lock page.
//     What the lock cancelled is told at the next unlock.
// (2c) A save, a lock or an exit the user asked for that finds the open database's file deleted or replaced
//     (TdmDb (2)) writes nothing into it: the window says so, keeps the text and offers to save the whole
//     database at its path again or elsewhere (OfferFileBack); a lock waits for that as for (2a), so the store
//     never closes the only copy of a database. An unlock that finds another file at the path than the one the
//     lock closed says so and opens it only when the user agrees.
// (3) Exit saves a record only into an open store and writes the interface settings only once they have been
//     loaded: a locked or first-run exit writes neither a closed store nor default settings.
// (3a) Exit saves the record before anything else, and nothing that fails after it (the position, the settings)
//     costs it. An exit the user asked for (the tray's "Exit", the window's close button) saves while the
//     window is still shown; a save that fails keeps the window with the text and asks, as the lock does
//     (2a), to retry, to discard the changes and exit, or to stay. An exit nobody answers (a termination
//     signal, the session's end, a lost X connection) waits up to kExitSaveWaitMs for a file another program
//     holds, then keeps the text in the database's file of unsaved records, which the next opening of the
//     database offers to bring back. No exit leaves a box that nobody sees, nor a process without a window. An
//     exit nobody answers that finds the database's file gone (2c) keeps the text aside too and ends with 1.
// (4) The record page's tag strip exists from the page's build (7) to the window's destruction, so no lock, exit
//     or help after the build finds it missing.
// (5) At creation the normal start shows the password page first and opens the most recent database right
//     after the window's first paint; a lock or an exit before then runs that opening first.
// (6) The password box has the keyboard whenever the password page shows: at the switch to the page, when the
//     window comes back (Ctrl+F2, the tray) and when the drawer closes over it.
// (7) The window is built with the password page, the record list (which the start shows once the database has
//     opened), the drawer and the overlays only. Every other page is built the first time its accessor (or
//     pageAt) is called, by a switch to it, a handler that fills it or a test, and takes the place of an empty
//     placeholder in TabMain, so that the pages keep their order and indexes. At its build a page gets what the
//     window gave the others before: the connections of its signals, the window's translation, the refusal of
//     drops, the settings it holds (the form keeps them until then) and the open database's state. What the window does to every page (the lock's
//     emptying, the translation) reaches the built ones; code that only asks about a page (is it current, is it
//     a widget of it) reads its slot and builds nothing.
#pragma once

#include "MrGlobal.h"
#include "app/UiText.h"
#include "cloud/NetWork.h"
#include "pages/PageHost.h"
#include "window/TfrmDock.h"

#include <QList>
#include <QString>

#include <memory>

class FormPage;
struct PageContext;
class LayoutCaptcha;
class LayoutMessage;
class LayoutWaiter;
class MultiViewMain;
class NetDispatcher;
class PageComment;
class PageDetail;
class PageHome;
class PageInputPwd;
class PageModifyPwd;
class PageNotebooksSel;
class PageOpenedDb;
class PageOption;
class PageSync;
class QAction;
class QFileDialog;
class QStackedWidget;
class QTimer;
class QTranslator;
class StoreWaiter;
class TdmDb;
class TdmNet;

class TFormMain : public TfrmDock {
    Q_OBJECT

  public:
    TFormMain(TdmDb& db, TdmNet* net, const WinPlatform& platform, QWidget* parent = nullptr);
    ~TFormMain() override;

    // --- Life cycle ---
    void FormCreate();
    void FormDestroy();
    // The exit's save (3a); never throws. What it could not write it tells on the standard error output, and
    // the program's exit status says whether everything was kept (exitStatus()).
    void FormSaveState();
    // What a session manager's save request keeps: the open record, the position and the settings. The store
    // stays open, since the session may go on.
    void SaveSessionState();
    // What a broken X connection leaves time for: the open record into the store (or the file of unsaved
    // records), and the store's close. Talks to no X server.
    void SaveOnLostDisplay();
    // 0 when the last FormSaveState kept everything, 1 when a record or the settings could not be kept.
    int exitStatus() const { return exitStatus_; }
    // How long an exit nobody answers waits for a database file that another program holds.
    static constexpr int kExitSaveWaitMs = 5000;
    void setExitSaveWait(int milliseconds) { exitSaveWaitMs_ = milliseconds; }
    void FormResize();
    void TabMainChange(int index);
    void StartUp();
    void FirstStartUp();
    // Ends the first run's help as its back button does: the normal start follows.
    void leaveFirstRunHelp();
    void ReportClient();
    static QString GetAppVersion();
    QString GetAppTitle() const;
    void ActionOpenHelpExecute();

    // --- Overrides of the window base ---
    void ShowCentered() override;
    void ShowFromTray() override;
    void OnClickInBrowser() override;
    void OnHide() override;
    bool TimeToLock(int idleSeconds) override;
    bool LockEnabled() override;
    void OnF1() override;
    void MenuItemExitClick() override;
    // The lock rules as numbers: whole minutes of the spin box value, halves to even.
    static int LockMinutes(double spinValue);
    static bool TimeToLockRule(double spinValue, int idleSeconds);

    bool isLocked() const { return locked_; }
    // Whether a lock waits for work to end (2b); the window has left the screen already.
    bool isLockPending() const;
    // Whether the store's long work runs now: the window takes no input, and nothing may use the store.
    bool isStoreBusy() const;
    // Whether input held while the window waited for work is still the user's: no lock came, no exit.
    bool keepsHeldInput() const { return !locked_ && !closing_ && !isLockPending(); }
    // A text shown once the window is next unlocked (2b), in the window's language.
    void noteForUnlock(const QString& text);
    // The longest a lock waits for work before it cancels it.
    static constexpr int kLockWaitMs = 2000;
    // Whether the window is closing: what a dialog asked about is gone with it.
    bool isClosing() const { return closing_; }
    // Whether the start has still to open the most recent database (it does so once the window is painted).
    bool isOpenPending() const { return openPending_; }
    bool isFirstRun() const { return m_bFirstRun; }
    bool settingsLoaded() const { return settingsLoaded_; }
    MrPasswordType PasswordType() const { return _PasswordType; }
    // Switches TabMain to page; while locked, a page the lock does not allow shows the lock page instead.
    void SetActiveTab(QWidget* page);
    // Asks a Yes/No question (default No); false also when the window was locked or closed meanwhile.
    bool AskYesNo(const QString& text);

    // --- Translation and messages ---
    QString GetLocalText(const QString& strTitle) const;
    // A text that the program built (an error's text, a user text of the store or the cloud client) in the
    // window's language; a text of the service stays as it is.
    QString GetMessageText(const QString& text) const;
    void InitUiText();
    void ShowPrompt(const QString& msg, bool show_success);
    void ShowActionResult(MrActionResult par);
    QString GetActionResultMsg(MrActionResult par) const;
    void ShowWaiter(bool displayed);

    // --- Settings file and options page ---
    void LoadSettings();
    // Throws IniWriteError when the settings file cannot be written.
    void SaveSettings();
    // SaveSettings during the run: a file that cannot be written is told once, and the run goes on.
    void KeepSettings();
    // Runs the idle check while the lock time is above zero; a hidden window starts it when it is shown.
    void enableLockTimer(bool on);

    // --- Databases ---
    void OpenLastDatabase();
    // Offers to bring back the records that an exit kept aside for the open database (3a).
    void OfferUnsavedRecords();
    void OpenDatabaseFile(const QString& path, bool skipIfCurrent);
    // Why path cannot be a database (a line break in it, or a file that is no database), to be shown; empty when
    // it may be one.
    QString RefuseDatabasePath(const QString& path) const;
    void OpenDatabaseWithPassword(const QString& path);
    void DatabaseOpened(const QString& path);
    // Makes path the current database; opened says that it has opened as a database, which the recent list
    // keeps from then on (DatabaseOpened says so too).
    void AddRecentDatabase(const QString& path, bool opened = false);
    QString GetCurrentDatabasePath() const;
    // Whether a database is open now (not while locked, nor after a failed opening).
    bool isDatabaseOpen() const;
    void ShowInputPassword(MrPasswordType kind, const QString& tip);
    // The open database's file is gone (why says how): offers to save the database at its path again or
    // elsewhere (2c), and with leaveText a button that gives up instead. Saved once the database is in a file at
    // its (new) path.
    enum class FileBack { Saved, Stay, Leave };
    FileBack OfferFileBack(const QString& why, const QString& leaveText = QString());
    // Shows the password change page to create (or change) the password of a database or of a record.
    void ShowModifyPassword(bool create, MrPasswordType kind, const QString& tip);
    // Starts a file dialog in the current database's folder, or in the data folder when that is gone.
    void SetDialogInitialDir(QFileDialog& dialog) const;

    // --- Cloud ---
    // The sync button of the record list.
    void toolSyncClick();
    // Runs one cloud operation behind the busy overlay and shows its result.
    void DoNetWork(const NetWork& work);
    // (TFormMainCloud.cpp)
    void StartSync();
    // The sync button's picture turns while bAnimated.
    void DoSyncAnimation(bool bAnimated);
    // Fetches the captcha picture for the account typed on the sign-in page.
    void GetCaptcha();
    // The captcha overlay's Ok: the account sign-in.
    void ButtonCaptchaClick();
    // Shows the notebook page and lists the notebooks.
    void ShowNotebookSelection();
    // Shows the sign-in page.
    void OnRelogin();
    // The dispatcher behind DoNetWork.
    NetDispatcher& netDispatcher() const { return *netDispatcher_; }
    // The runner of the store's long work.
    StoreWaiter& storeWaiter() const { return *storeWaiter_; }

    // --- Drawer ---
    void ShowDrawer();
    void HideDrawer();
    bool isDrawerShown() const;

    // --- The pages, the drawer and the overlays ---
    // The password and record list pages are built with the window; every other page the first time it is asked
    // for (7).
    PageInputPwd* pageInputPwd() const { return pageInputPwd_; }
    PageHome* pageHome() const { return pageHome_; }
    PageDetail* pageDetail();
    PageOption* pageOption();
    PageComment* pageComment();
    PageSync* pageSync();
    PageNotebooksSel* pageNotebooksSel();
    PageOpenedDb* pageOpenedDb();
    PageModifyPwd* pageModifyPwd();
    // The page at index of TabMain, built if it was not yet.
    QWidget* pageAt(int index);
    // Whether the page at index of TabMain has been built.
    bool isPageBuilt(int index) const;
    MultiViewMain* multiViewMain() const { return multiViewMain_; }
    LayoutMessage* layoutMessage() const { return layoutMessage_; }
    LayoutWaiter* layoutWaiter() const { return layoutWaiter_; }
    LayoutCaptcha* layoutCaptcha() const { return layoutCaptcha_; }

    // --- The window's own controls ---
    QStackedWidget* TabMain;
    // The pages' back buttons and the drawer's help button run these.
    QAction* ActionOpenHelp;
    QAction* ChangeTabActionHome;
    QAction* PreviousTabAction1;

  protected:
    // A lock waits while a cloud operation runs, and does not happen while the record it would save cannot be.
    bool PostponeLock() override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Drops onto the window: the record page makes a record of a dropped text or text file.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool IsBrowserWidget(QWidget* widget) const override;

  private:
    void CreateDesign();
    // Builds the page of slot, puts it at index of TabMain and gives it what the window gave the others (7).
    template <class Page> Page* built(Page*& slot, int index);
    void placePage(FormPage* page, int index);
    // What a page is given at its build, and the connections of its signals to the window (TFormMainPages.cpp).
    PageContext pageContext();
    void connectPage(FormPage* page);
    void connectPage(PageInputPwd* page);
    void connectPage(PageHome* page);
    void connectPage(PageDetail* page);
    void connectPage(PageOption* page);
    void connectPage(PageSync* page);
    void connectPage(PageOpenedDb* page);
    void connectPage(PageModifyPwd* page);
    // The idle-lock time of the options page, or of the settings while the page is not built.
    double lockTime() const;
    // The pages in the order of TabMain.
    QList<FormPage*> pages() const;
    void ConnectEvents();
    void ConnectCloud();
    void LayoutOverlays();

    bool PageAllowedWhileLocked(QWidget* page) const;
    void ApplyLockState();
    void ClearOnLock();
    // Saves the record being edited before a lock; false when the lock must not happen now (the save failed and
    // the user stays, or that question is still open).
    bool SaveBeforeLock();
    // The same before an exit the user asked for (3a); false when the window stays.
    bool SaveBeforeExit();
    // The text of a save refused because the open database's file is gone; empty while it is in place.
    QString FileGoneText() const;
    // The exit's save when nobody answers (3a); false when the record could be kept nowhere.
    bool SaveRecordAtExit();
    // The position and the settings at exit; the error's text, or nothing when both were written.
    QString SaveWindowState();
    void reportAtExit(const QString& text) const;
    void TellSettingsProblem(const QString& text);
    enum class SaveFailedAnswer { Retry, Discard, Stay };
    enum class SaveFailedBefore { Lock, Exit };
    SaveFailedAnswer AskSaveFailed(const QString& why, SaveFailedBefore before);
    void FormKeyDown(int key);
    // The lock's first step while work runs (2b): the window leaves the screen, the rest waits.
    void LeaveScreenForLock();
    void RunPendingStoreLock();
    // Whether a waiting lock has cancelled the work it waited for: work asked for since starts cancelled.
    bool lockWaitRanOut() const;
    void StartUpAfterFirstPaint();
    void RunPendingOpen();

    TdmDb& dmDb;
    TdmNet* dmNet;
    UiText uiText_;
    // What the pages ask the window (TFormMainPages.cpp).
    std::unique_ptr<PageHost> pageHost_;
    PageInputPwd* pageInputPwd_ = nullptr;
    PageHome* pageHome_ = nullptr;
    PageDetail* pageDetail_ = nullptr;
    PageOption* pageOption_ = nullptr;
    PageComment* pageComment_ = nullptr;
    PageSync* pageSync_ = nullptr;
    PageNotebooksSel* pageNotebooksSel_ = nullptr;
    PageOpenedDb* pageOpenedDb_ = nullptr;
    PageModifyPwd* pageModifyPwd_ = nullptr;
    MultiViewMain* multiViewMain_ = nullptr;
    // The window's texts have been translated: a page built from now on is translated at its build.
    bool uiTextDone_ = false;
    // The settings of the options and record pages while those are not built (7).
    bool startupWhenBoot_ = false;
    int lockMinutes_ = 0;
    int fontScheme_ = -1;
    int colorScheme_ = -1;
    // The path the database options page shows, that of the last database opened.
    QString openedDatabasePath_;
    LayoutMessage* layoutMessage_ = nullptr;
    LayoutWaiter* layoutWaiter_ = nullptr;
    LayoutCaptcha* layoutCaptcha_ = nullptr;
    NetDispatcher* netDispatcher_ = nullptr;
    StoreWaiter* storeWaiter_ = nullptr;
    QTimer* storeLockWait_ = nullptr;
    bool storeLockPending_ = false;
    bool showAfterLock_ = false;
    QString unlockNotice_;
    // Qt's own texts (the buttons of questions, the file dialogs) in the window's language, while it lives.
    QTranslator* qtTranslator_ = nullptr;
    MrPasswordType _PasswordType = mrpDatabase;
    bool _FirstClickInBrowser = false;
    // Whether the last press of the left button was over the rendered view: a release there counts as a click
    // into the view only then, not when a click on the record list opened the record under the pointer.
    bool pressInBrowser_ = false;

    bool locked_ = false;
    bool closing_ = false;
    bool settingsLoaded_ = false;
    bool destroyed_ = false;
    bool openPending_ = false;
    bool askingSave_ = false;
    // A settings file that cannot be read or written has been told of in this run.
    bool settingsProblemTold_ = false;
    // The close under way was asked for by the user, who can answer a question about it.
    bool exitByUser_ = false;
    bool userExit_ = false;
    // The session manager has asked to save: a close from now on may be the session's end.
    bool sessionEnding_ = false;
    int exitSaveWaitMs_ = kExitSaveWaitMs;
    int exitStatus_ = 0;
};
