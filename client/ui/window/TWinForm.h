// The window base of the main window. It keeps the window out of the taskbar and in the notification area:
// the tray icon with its menu (the product name, "Lock", "Exit"), the keys F1, F2 and Ctrl+F2 and left clicks
// heard while other programs are in front, the idle lock, and starting with the desktop session. Derived
// windows react through nine virtual operations; their creation and destruction handlers call this class's
// first.
//
// Window states:
//   shown (visible, icon)       --minimise, with a tray-->                          in the tray (invisible, icon)
//   shown or in the tray        --HideMainForm: the menu's "Lock", F2, idle time--> locked (invisible, no icon)
//   in the tray                 --ShowFromTray: icon click, the menu's first item--> shown
//   in the tray or locked       --ShowCentered: Ctrl+F2-->                          shown, centred, icon
// (1) The window never goes where nothing can bring it back: without a tray, minimising minimises normally;
//     without global keys, a lock leaves the window on screen.
// (2) TimerLock runs only while the window is visible and LockEnabled answers true: hiding stops it, showing
//     starts it.
// (3) Before a lock takes the window away, the program's modal dialogs and popup menus are closed; whoever
//     opened a dialog checks the locked state after it returns.
// (4) X11 reports no start or end of the user's move or resize: the left button pressed on the shown window
//     (its frame included, where a window manager tells the program nothing until the move ends) or a
//     spontaneous move or resize of it starts one (OnEnterSizeMove), and it ends (OnExitSizeMove) once 400 ms
//     pass without another while no pointer button is held. The window system's answers to the program's own
//     moves and shows are not the user's, however late a busy machine delivers them (ProgramMoves).
// (5) A window minimised into the tray is withdrawn, not iconified, and comes back at the place it left, with
//     its states (on top, no taskbar entry) set again before it is mapped.
// (6) A dialog of the window that closes while the window is shown gives the keyboard back to the window: some
//     window managers give the focus to no window that keeps out of the taskbar.
#pragma once

#include "desktop/InputMonitor.h"
#include "desktop/WinPlatform.h"
#include "desktop/X11Desktop.h"
#include "window/ProgramMoves.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QList>
#include <QPoint>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QTimer;
class QWindow;
class TWndProcHook;

class TWinForm : public QWidget {
    Q_OBJECT

  public:
    explicit TWinForm(const WinPlatform& platform, QWidget* parent = nullptr);
    ~TWinForm() override;

    // --- The nine virtual operations ---
    // First look at every event of the native window; true consumes it.
    virtual bool WndProc(QEvent* Message);
    // A left click released over the rendered record view while the window is in front.
    virtual void OnClickInBrowser();
    // The last step of every lock.
    virtual void OnHide();
    virtual bool TimeToLock(int idleSeconds);
    virtual bool LockEnabled();
    virtual void ShowFromTray();
    // The user stopped or started moving or sizing the window.
    virtual void OnExitSizeMove();
    virtual void OnEnterSizeMove();
    // F1 released while the window is in front.
    virtual void OnF1();
    // The left button was pressed on the shown window or its frame.
    virtual void OnWindowHeld() {}
    // Asked before every lock: true when the lock has to wait; the derived window then locks later itself.
    virtual bool PostponeLock() { return false; }
    // The tray menu's "Exit": closes the window.
    virtual void MenuItemExitClick() { close(); }

    void FormCreate();
    void FormDestroy();

    QWindow* WindowHandle() const;
    void HideMainForm();
    void ShowAndActivate();
    // Ctrl+F2: shows a hidden or minimised window centred with its icon; a shown window stays where it is.
    virtual void ShowCentered();
    void TrayIconClick();
    void PopupTrayMenu();
    static QPoint CursorPos();
    void AddTrayIcon();
    void RemoveTrayIcon();
    void SetTrayIcon(const QString& resource);
    void SetTrayHint(const QString& text);
    const QString& TrayHint() const { return _TrayHint; }
    bool GetStartupFlag() const;
    void SetStartupFlag(bool autoload);
    int GetIdleSeconds() const;
    qint64 Perform(quint32 Msg, quint64 WParam, qint64 LParam);

    // Where a window of this size stands centred on the primary screen.
    static QPoint CenteredTopLeft(const QRect& screen, const QSize& window);
    static QIcon TrayResourceIcon(const QString& resource);
    // Makes the tray's main picture the application's icon, which the tray then shares.
    static void SetApplicationIcon();
    static QString ProgramPath();

    QMenu* PopupMenuTray;
    QAction* MenuItemMain;
    QAction* MenuItemLockDb;
    QAction* MenuItemExit;
    QTimer* TimerLock;
    QList<QIcon> ImageListTray;

  protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    virtual void FormShow();
    virtual void FormHide();

    // Whether something can bring the window back once it has left the screen: the global keys.
    bool CanLeaveScreen() const;
    // Moves the window's outer top-left corner there as the program's own move: the window system's answer to
    // it does not count as the user moving the window.
    void moveByProgram(const QPoint& topLeft);
    // The outer bounds where the window system last reported them: when a window manager answers a move with
    // the place it had already granted before, Qt reports no move, and the widget keeps the place asked for.
    QRect reportedFrame() const;
    // Whether the window lives on X11, where window managers answer the program's moves in their own way.
    static bool reportsThroughX11();
    // Centres the window on the primary screen, its frame included.
    virtual void centreOnScreen();
    // Whether a pointer button is held down anywhere on the desktop: a user's move or resize is still going on.
    virtual bool pointerButtonHeld() const;
    // Test hook: whether the window system's moves count as the program's now, whatever place they report.
    bool echoingForTest() const { return programMoves_.echoing(clock_.elapsed()); }
    // Test hook: the end-to-end tests see the program only from outside. When MIRREL_TEST_TRACE names a file,
    // the moments they wait for (a docking pointer check, a move's end looked for) are added to it, a line each.
    static void testTrace(const char* moment);
    // Runs place now and, for a hidden window, once more when the window manager has framed it after the next
    // show: until then the frame's size is unknown, and a position asked for the frame lands on the window
    // inside it.
    void placeFramed(const std::function<void()>& place);
    void placeIfFramed(bool exposed);
    // Closes the program's modal dialogs and popup menus.
    void CloseModalDialogs();
    // Whether a click on this widget counts as a click into the rendered record view.
    virtual bool IsBrowserWidget(QWidget* widget) const;
    bool IsForeground() const;
    const WinPlatform& platform() const { return platform_; }

    void TimerLockTimer();
    void HandleRawKey(GlobalKey key, bool ctrlDown);
    void HandleRawLeftButton();
    void HandleRawLeftPress();

  private:
    void InitTrayData();
    void RegisterRawInput();
    // Minimising with a tray: the window leaves the screen for the icon.
    void hideToTray();
    void beginSizeMove();
    // Whether the move or resize the window system reports now answers one of the program's own moves.
    bool answersProgram();
    // The outer bounds where the X server has the window now (reportedFrame elsewhere).
    QRect heldFrame();
    // The sides of the window manager's frame around the visible native window, none negative.
    QMargins frameSides() const;

    WinPlatform platform_;
    TWndProcHook* FWndProcHook = nullptr;
    QString _TrayResource = QStringLiteral("ICONMAIN");
    QString _TrayHint;
    bool trayReady_ = false;
    bool created_ = false;
    bool inSizeMove_ = false;
    QTimer* sizeMoveTimer_;
    // Runs from the window's creation: the clock of programMoves_.
    QElapsedTimer clock_;
    ProgramMoves programMoves_;
    std::function<void()> placeWhenFramed_;
    QElapsedTimer placeSince_;
    QTimer* placeTimer_;
    // Where the frame stood when the window went into the tray.
    std::optional<QPoint> trayPlace_;
    std::unique_ptr<x11desktop::IconifyWatch> iconifyWatch_;
    QObject* dialogWatch_ = nullptr;
};
