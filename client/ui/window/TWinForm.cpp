// The window base: tray icon and menu, global keys, idle lock, session autostart.
#include "window/TWinForm.h"

#include "MrGlobal.h"
#include "app/EventGuard.h"
#include "desktop/Autostart.h"
#include "desktop/IdleSource.h"
#include "desktop/TrayHost.h"
#include "desktop/X11Desktop.h"
#include "widgets/UiMath.h"
#include "window/TWndProcHook.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QFile>
#include <QHideEvent>
#include <QMenu>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <climits>

namespace {

// The user has stopped moving or sizing once the window's geometry has been still this long: X11 has no
// message for the end of a move.
constexpr int kSizeMoveSettleMs = 400;
// A window manager frames a window it maps within this time, or never.
constexpr int kFramedWithinMs = 3000;

// Gives the keyboard back to the form when one of its dialogs has closed.
class DialogCloseWatch : public QObject {
  public:
    explicit DialogCloseWatch(QWidget* form) : QObject(form), form_(form) { qApp->installEventFilter(this); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Hide || !watched->isWidgetType())
            return false;
        const auto* dialog = qobject_cast<QDialog*>(watched);
        if (!dialog || !dialog->isWindow() || !dialog->parentWidget() || dialog->parentWidget()->window() != form_)
            return false;
        // Once the dialog's own event loop has ended, and only when nothing else of the program has come up.
        QTimer::singleShot(0, form_, [form = form_] {
            if (form->isVisible() && !form->isMinimized() && !QApplication::activeModalWidget() &&
                !QApplication::activePopupWidget() && QApplication::activeWindow() != form)
                form->activateWindow();
        });
        return false;
    }

  private:
    QWidget* form_;
};

} // namespace

TWinForm::TWinForm(const WinPlatform& platform, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), platform_(platform) {
    setObjectName(QStringLiteral("WinForm"));
    clock_.start();

    ImageListTray.append(TrayResourceIcon(_TrayResource));
    PopupMenuTray = new QMenu(this);
    PopupMenuTray->setObjectName(QStringLiteral("PopupMenuTray"));
    MenuItemMain = PopupMenuTray->addAction(ImageListTray.front(), QStringLiteral("Mirrel"));
    MenuItemMain->setObjectName(QStringLiteral("MenuItemMain"));
    MenuItemLockDb = PopupMenuTray->addAction(QStringLiteral("Lock"));
    MenuItemLockDb->setObjectName(QStringLiteral("MenuItemLockDb"));
    MenuItemExit = PopupMenuTray->addAction(QStringLiteral("Exit"));
    MenuItemExit->setObjectName(QStringLiteral("MenuItemExit"));
    connect(MenuItemMain, &QAction::triggered, this, [this] { Guarded([this] { ShowFromTray(); }, this); });
    connect(MenuItemLockDb, &QAction::triggered, this, [this] { Guarded([this] { HideMainForm(); }, this); });
    connect(MenuItemExit, &QAction::triggered, this, [this] { Guarded([this] { MenuItemExitClick(); }, this); });

    TimerLock = new QTimer(this);
    TimerLock->setObjectName(QStringLiteral("TimerLock"));
    TimerLock->setInterval(2000);
    connect(TimerLock, &QTimer::timeout, this, &TWinForm::TimerLockTimer);

    // Window managers tell of the frame in different orders (an exposure, a move, a property): besides those
    // events, the window looks for its frame a few times a second until it is there.
    placeTimer_ = new QTimer(this);
    placeTimer_->setInterval(50);
    connect(placeTimer_, &QTimer::timeout, this, [this] { Guarded([this] { placeIfFramed(false); }, this); });

    sizeMoveTimer_ = new QTimer(this);
    sizeMoveTimer_->setSingleShot(true);
    sizeMoveTimer_->setInterval(kSizeMoveSettleMs);
    connect(sizeMoveTimer_, &QTimer::timeout, this, [this] {
        // A window manager moves the window only while the pointer moves: a held button is a drag that pauses.
        if (pointerButtonHeld()) {
            testTrace("move held");
            sizeMoveTimer_->start();
            return;
        }
        inSizeMove_ = false;
        Guarded([this] { OnExitSizeMove(); }, this);
        testTrace("move ended");
    });
}

TWinForm::~TWinForm() {
    FormDestroy();
}

void TWinForm::testTrace(const char* moment) {
    static const QString path = qEnvironmentVariable("MIRREL_TEST_TRACE");
    if (path.isEmpty())
        return;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(QByteArray(moment) + '\n');
}

namespace {

const QString kMainTrayResource = QStringLiteral("ICONMAIN");
bool applicationIconIsMain = false;

} // namespace

QIcon TWinForm::TrayResourceIcon(const QString& resource) {
    // A QIcon decodes its picture when it is made: the main picture, asked for at every start, is decoded once.
    if (applicationIconIsMain && resource.compare(kMainTrayResource, Qt::CaseInsensitive) == 0)
        return QGuiApplication::windowIcon();
    return QIcon(QStringLiteral(":/image/") + resource.toLower() + QStringLiteral(".png"));
}

void TWinForm::SetApplicationIcon() {
    QGuiApplication::setWindowIcon(TrayResourceIcon(kMainTrayResource));
    applicationIconIsMain = true;
}

QString TWinForm::ProgramPath() {
    return QCoreApplication::applicationFilePath();
}

void TWinForm::FormCreate() {
    if (created_)
        return;
    created_ = true;
    // The native window exists from here on, so its properties can be set before it is first mapped.
    winId();
    InitTrayData();
    AddTrayIcon();
    RegisterRawInput();
    FWndProcHook = new TWndProcHook(this);
    FWndProcHook->FWndProc = [this](QEvent* message) { return WndProc(message); };
    FWndProcHook->HookWndProc();
    iconifyWatch_ = std::make_unique<x11desktop::IconifyWatch>(
        this, [this] { return platform_.tray->isAvailable() && isVisible(); },
        [this] { Guarded([this] { hideToTray(); }, this); });
    dialogWatch_ = new DialogCloseWatch(this);
    TimerLock->start();
}

void TWinForm::FormDestroy() {
    if (!created_)
        return;
    created_ = false;
    TimerLock->stop();
    RemoveTrayIcon();
    if (platform_.tray)
        disconnect(platform_.tray, nullptr, this, nullptr);
    if (platform_.input)
        disconnect(platform_.input, nullptr, this, nullptr);
    delete FWndProcHook;
    FWndProcHook = nullptr;
    iconifyWatch_.reset();
    delete dialogWatch_;
    dialogWatch_ = nullptr;
}

void TWinForm::InitTrayData() {
    platform_.tray->setMenu(PopupMenuTray);
    platform_.tray->setToolTip(_TrayHint.left(127));
    connect(platform_.tray, &TrayHost::leftClicked, this, [this] { Guarded([this] { TrayIconClick(); }, this); });
    trayReady_ = true;
}

void TWinForm::RegisterRawInput() {
    connect(platform_.input, &InputMonitor::keyReleased, this, &TWinForm::HandleRawKey);
    connect(platform_.input, &InputMonitor::leftButtonReleased, this, &TWinForm::HandleRawLeftButton);
    connect(platform_.input, &InputMonitor::leftButtonPressed, this, &TWinForm::HandleRawLeftPress);
}

QWindow* TWinForm::WindowHandle() const {
    return FWndProcHook ? FWndProcHook->FWndHandle() : nullptr;
}

// --- Virtual operations: the base behaviour ---

bool TWinForm::WndProc(QEvent* Message) {
    switch (Message->type()) {
    case QEvent::WindowStateChange:
        if (windowHandle() && (windowHandle()->windowStates() & Qt::WindowMinimized)) {
            DebugLog(QStringLiteral("WindowStateChange: minimised"));
            // Hiding inside the state change would fight the window system's own handling of it. On X11 the
            // iconify watch has hidden the window before Qt could see it minimised.
            if (platform_.tray->isAvailable()) {
                QTimer::singleShot(0, this, [this] {
                    if (isMinimized())
                        hideToTray();
                });
            }
        }
        break;
    case QEvent::Expose:
        // The first exposure after a show: most window managers have framed the window by now.
        placeIfFramed(true);
        break;
    case QEvent::Move:
    case QEvent::Resize:
        if (Message->spontaneous())
            placeIfFramed(false);
        // Only the window manager's moves count as the user's; X11 reports no start or end of a move.
        if (Message->spontaneous() && isVisible() && (inSizeMove_ || !answersProgram()))
            beginSizeMove();
        break;
    default:
        if (Message->type() == MrMessageEvent::eventType()) {
            const auto* m = static_cast<MrMessageEvent*>(Message);
            DebugLog(QStringLiteral("Message %1 ,  wp %2  ,  lp %3").arg(m->Msg).arg(m->WParam).arg(m->LParam));
        }
        break;
    }
    return false;
}

void TWinForm::OnClickInBrowser() {
    DebugLog(QStringLiteral("OnClickInBrowser"));
}

void TWinForm::OnHide() {
    DebugLog(QStringLiteral("TWinForm.OnHide"));
    if (CanLeaveScreen())
        hide();
}

bool TWinForm::TimeToLock(int) {
    return false;
}

bool TWinForm::LockEnabled() {
    return false;
}

void TWinForm::ShowFromTray() {
    ShowAndActivate();
}

void TWinForm::OnExitSizeMove() {
    DebugLog(QStringLiteral("TWinForm.OnExitSizeMove"));
}

void TWinForm::OnEnterSizeMove() {
    DebugLog(QStringLiteral("TWinForm.OnEnterSizeMove"));
}

void TWinForm::OnF1() {
    DebugLog(QStringLiteral("OnF1"));
}

// --- Showing, hiding, locking ---

bool TWinForm::event(QEvent* event) {
    // Qt replaces the native window when a child needs another kind of surface (a web page drawn through
    // OpenGL): the hook and the taskbar state belong on the new one.
    if (event->type() == QEvent::WinIdChange && created_ && FWndProcHook) {
        FWndProcHook->UnHookWndProc();
        FWndProcHook->HookWndProc();
        if (isVisible())
            x11desktop::keepOutOfTaskbar(this);
    }
    return QWidget::event(event);
}

void TWinForm::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        // The window manager places and frames the window as it maps it.
        programMoves_.moved(clock_.elapsed());
        x11desktop::keepOutOfTaskbar(this);
        Guarded([this] { FormShow(); }, this);
    }
    QWidget::showEvent(event);
}

void TWinForm::hideEvent(QHideEvent* event) {
    // A spontaneous hide is the window manager iconifying the window: it stays where the user can find it.
    if (!event->spontaneous())
        Guarded([this] { FormHide(); }, this);
    QWidget::hideEvent(event);
}

void TWinForm::FormShow() {
    if (LockEnabled())
        TimerLock->start();
}

void TWinForm::FormHide() {
    DebugLog(QStringLiteral("TWinForm.FormHide"));
    TimerLock->stop();
}

bool TWinForm::CanLeaveScreen() const {
    return platform_.input && platform_.input->isAvailable();
}

void TWinForm::centreOnScreen() {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        moveByProgram(CenteredTopLeft(screen->geometry(), frameGeometry().size()));
}

void TWinForm::moveByProgram(const QPoint& topLeft) {
    programMoves_.asked(topLeft, clock_.elapsed());
    QWindow* native = reportsThroughX11() ? windowHandle() : nullptr;
    if (!isVisible() || !native) {
        move(topLeft);
        return;
    }
    // Through the native window, which holds what the window system reported: the widget compares the frame's
    // place asked for with its own inner place, or with a place a window manager refused, and may take the move
    // for no move at all.
    const QMargins frame = frameSides();
    native->setPosition(topLeft + QPoint(frame.left(), frame.top()));
}

bool TWinForm::answersProgram() {
    // The native window has the new place already; the widget learns it after this first look.
    const QWindow* native = windowHandle();
    const QPoint place = reportsThroughX11() || !native ? reportedFrame().topLeft() : native->frameGeometry().topLeft();
    return programMoves_.answers(place, clock_.elapsed());
}

bool TWinForm::reportsThroughX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

QRect TWinForm::reportedFrame() const {
    const QWindow* native = reportsThroughX11() ? windowHandle() : nullptr;
    if (!native || !isVisible())
        return frameGeometry();
    return native->geometry().marginsAdded(frameSides());
}

QMargins TWinForm::frameSides() const {
    // A window manager that publishes the sides knows them; Qt measures them from the window tree, which holds a
    // frame half built for a while.
    const QMargins frame = x11desktop::publishedFrame(this).value_or(windowHandle()->frameMargins());
    return {std::max(frame.left(), 0), std::max(frame.top(), 0), std::max(frame.right(), 0),
            std::max(frame.bottom(), 0)};
}

QRect TWinForm::heldFrame() {
    // The press is read after the fact: on a busy machine the window manager's drag may have taken the frame
    // and the pointer far from where the program last heard of them.
    QRect frame = reportedFrame();
    const QWindow* native = windowHandle();
    if (const std::optional<QPoint> client = x11desktop::clientOnScreen(this); client && native && isVisible())
        frame.translate(*client - native->geometry().topLeft());
    return frame;
}

void TWinForm::placeFramed(const std::function<void()>& place) {
    place();
    placeWhenFramed_ = isVisible() ? nullptr : place;
    if (placeWhenFramed_) {
        placeSince_.start();
        placeTimer_->start();
    }
}

void TWinForm::placeIfFramed(bool exposed) {
    if (!placeWhenFramed_) {
        placeTimer_->stop();
        return;
    }
    // Elsewhere the frame is there with the first exposure, or never.
    if (!reportsThroughX11()) {
        if (!exposed || !windowHandle() || !windowHandle()->isExposed())
            return;
        placeTimer_->stop();
        const std::function<void()> place = std::move(placeWhenFramed_);
        placeWhenFramed_ = nullptr;
        if (frameGeometry() != geometry())
            place();
        return;
    }
    // Without a window manager no frame ever comes.
    if (placeSince_.hasExpired(kFramedWithinMs)) {
        placeWhenFramed_ = nullptr;
        placeTimer_->stop();
        return;
    }
    if (!isVisible() || !windowHandle())
        return;
    // A window manager builds the frame over several requests. One that publishes the frame's sides has finished
    // it when it publishes them: the window tree before then may hold the window in the frame's corner, with
    // sides of 0 at the left and top. Under one that publishes nothing, Qt measures the frame from the tree: a
    // frame that does not hold the window is not the finished one.
    const std::optional<QMargins> published = x11desktop::publishedFrame(this);
    if (!published && x11desktop::managerPublishesFrames())
        return;
    const QMargins frame = published.value_or(windowHandle()->frameMargins());
    if (frame.isNull() || frame.left() < 0 || frame.top() < 0 || frame.right() < 0 || frame.bottom() < 0)
        return;
    placeTimer_->stop();
    const std::function<void()> place = std::move(placeWhenFramed_);
    placeWhenFramed_ = nullptr;
    place();
}

bool TWinForm::pointerButtonHeld() const {
    return x11desktop::pointerButtonHeld();
}

void TWinForm::CloseModalDialogs() {
    // Each close may open nothing new, but a popup closing can make another one active: bounded by the count.
    for (int i = 0; i < 16 && QApplication::activePopupWidget(); ++i)
        QApplication::activePopupWidget()->close();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (dialog && dialog->isVisible())
            dialog->done(QDialog::Rejected);
    }
}

void TWinForm::HideMainForm() {
    DebugLog(QStringLiteral("HideMainForm"));
    if (PostponeLock())
        return;
    CloseModalDialogs();
    if (CanLeaveScreen()) {
        hide();
        RemoveTrayIcon();
    }
    OnHide();
}

void TWinForm::hideToTray() {
    if (!isVisible())
        return;
    trayPlace_ = reportedFrame().topLeft();
    // Qt maps a minimised window as it clears the state: cleared before the hide, never after it.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    hide();
}

void TWinForm::beginSizeMove() {
    if (!inSizeMove_) {
        inSizeMove_ = true;
        OnEnterSizeMove();
    }
    sizeMoveTimer_->start();
}

void TWinForm::ShowAndActivate() {
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    // The window manager places a window it maps anew by its own rules: the frame goes back where it was.
    if (!isVisible() && trayPlace_) {
        const QPoint place = *trayPlace_;
        placeFramed([this, place] { moveByProgram(place); });
    }
    trayPlace_.reset();
    show();
    raise();
    activateWindow();
    SetTrayIcon(QStringLiteral("ICONMAIN"));
}

QPoint TWinForm::CenteredTopLeft(const QRect& screen, const QSize& window) {
    return {screen.x() + int(RoundHalfEven((screen.width() - window.width()) / 2.0)),
            screen.y() + int(RoundHalfEven((screen.height() - window.height()) / 2.0))};
}

void TWinForm::ShowCentered() {
    if (isVisible() && !isMinimized())
        return;
    setWindowState(windowState() & ~Qt::WindowMinimized);
    trayPlace_.reset();
    placeFramed([this] { centreOnScreen(); });
    show();
    raise();
    activateWindow();
    AddTrayIcon();
}

void TWinForm::TrayIconClick() {
    ShowFromTray();
}

void TWinForm::PopupTrayMenu() {
    activateWindow();
    PopupMenuTray->popup(CursorPos());
}

QPoint TWinForm::CursorPos() {
    return QCursor::pos();
}

void TWinForm::AddTrayIcon() {
    platform_.tray->setIcon(TrayResourceIcon(_TrayResource));
    platform_.tray->show();
}

void TWinForm::RemoveTrayIcon() {
    platform_.tray->hide();
}

void TWinForm::SetTrayIcon(const QString& resource) {
    if (!trayReady_)
        return;
    _TrayResource = resource;
    platform_.tray->setIcon(TrayResourceIcon(resource));
}

void TWinForm::SetTrayHint(const QString& text) {
    _TrayHint = text;
    platform_.tray->setToolTip(text.left(127));
}

bool TWinForm::GetStartupFlag() const {
    const std::optional<QString> command = platform_.autostart->read();
    return command && *command == ProgramPath();
}

void TWinForm::SetStartupFlag(bool autoload) {
    // An entry that exists is left as it is, even when it starts another program file.
    if (autoload) {
        if (!platform_.autostart->read())
            platform_.autostart->write(ProgramPath());
    } else {
        platform_.autostart->remove();
    }
}

int TWinForm::GetIdleSeconds() const {
    const quint64 seconds = platform_.idle->idleMilliseconds() / 1000;
    return seconds > quint64(INT_MAX) ? INT_MAX : int(seconds);
}

qint64 TWinForm::Perform(quint32 Msg, quint64 WParam, qint64 LParam) {
    return FWndProcHook ? FWndProcHook->Perform(Msg, WParam, LParam) : 0;
}

void TWinForm::TimerLockTimer() {
    Guarded(
        [this] {
            if (TimeToLock(GetIdleSeconds()))
                HideMainForm();
        },
        this);
}

bool TWinForm::IsForeground() const {
    return isVisible() && QApplication::activeWindow() == this;
}

bool TWinForm::IsBrowserWidget(QWidget*) const {
    return false;
}

void TWinForm::HandleRawKey(GlobalKey key, bool ctrlDown) {
    Guarded(
        [&] {
            if (key == GlobalKey::F2) {
                if (ctrlDown) {
                    DebugLog(QStringLiteral("Ctrl + F2 pressed"));
                    ShowCentered();
                } else {
                    HideMainForm();
                }
            } else if (key == GlobalKey::F1 && IsForeground()) {
                OnF1();
            }
        },
        this);
}

void TWinForm::HandleRawLeftPress() {
    Guarded(
        [this] {
            if (isVisible() && !isMinimized() && heldFrame().contains(CursorPos())) {
                OnWindowHeld();
                beginSizeMove();
            }
        },
        this);
}

void TWinForm::HandleRawLeftButton() {
    Guarded(
        [this] {
            if (!IsForeground())
                return;
            QWidget* under = QApplication::widgetAt(CursorPos());
            if (under && IsBrowserWidget(under))
                OnClickInBrowser();
        },
        this);
}
