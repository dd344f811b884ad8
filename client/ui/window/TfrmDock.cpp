// First-run flag, saved position and the docking's real window, screen and timers.
#include "window/TfrmDock.h"

#include "MrGlobal.h"
#include "app/EventGuard.h"
#include "desktop/IniFile.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <climits>

namespace {

// The two sections of the settings file that this window reads and writes.
const QString kMirrel = QStringLiteral("Mirrel");
const QString kPosition = QStringLiteral("Position");

// Each timer is a child of the form and is deleted with it.
QTimer* makeTimer(QObject* parent, const char* name, int interval, Qt::TimerType type) {
    auto* timer = new QTimer(parent);
    timer->setObjectName(QString::fromLatin1(name));
    timer->setInterval(interval);
    timer->setTimerType(type);
    return timer;
}

} // namespace

// DockLogic sees the frame where the window system last reported it, and every move it makes goes
// through moveByProgram, so no docking move counts as the user moving the window; sizes are the
// widget's own, without the frame.
class TfrmDock::Window : public DockWindow {
  public:
    explicit Window(TfrmDock& form) : form_(form) {}
    QRect bounds() const override { return form_.reportedFrame(); }
    void moveTo(const QPoint& topLeft) override { form_.moveByProgram(topLeft); }
    QSize clientSize() const override { return form_.size(); }
    void resizeClient(const QSize& size) override { form_.resize(size); }
    bool isMaximized() const override { return form_.isMaximized(); }
    // Only the maximised bit is changed; the window's other states are kept as they are.
    void setMaximized(bool maximized) override {
        form_.setWindowState(maximized ? form_.windowState() | Qt::WindowMaximized
                                       : form_.windowState() & ~Qt::WindowMaximized);
    }

  private:
    TfrmDock& form_;
};

class TfrmDock::Screen : public DockScreen {
  public:
    // Qt has a screen for each monitor of the X screen (RandR's monitors), and follows them as they come and go.
    std::vector<DockMonitor> monitors() const override {
        // The primary screen comes first when there is one, then the others in Qt's order; with no
        // screens the list is empty.
        std::vector<DockMonitor> monitors;
        const QScreen* primary = QGuiApplication::primaryScreen();
        if (primary)
            monitors.push_back({primary->geometry(), primary->availableGeometry()});
        for (const QScreen* s : QGuiApplication::screens()) {
            if (s != primary)
                monitors.push_back({s->geometry(), s->availableGeometry()});
        }
        return monitors;
    }
    std::optional<QPoint> pointer() const override {
        // Without any screen there is no pointer position to report.
        if (!QGuiApplication::primaryScreen())
            return std::nullopt;
        return QCursor::pos();
    }
};

class TfrmDock::Timer : public DockTimer {
  public:
    explicit Timer(QTimer* timer) : timer_(timer) {}
    void start() override {
        // An active timer is left running, so repeated starts from the logic do not push its next
        // timeout back.
        if (!timer_->isActive())
            timer_->start();
    }
    void stop() override { timer_->stop(); }
    bool isActive() const override { return timer_->isActive(); }
    void setInterval(int milliseconds) override { timer_->setInterval(milliseconds); }

  private:
    QTimer* timer_;
};

// The members are built in the order the header declares them: the three QTimers, then the
// adapters, and DockLogic last, since it keeps references to all five adapters.
TfrmDock::TfrmDock(const WinPlatform& platform, QWidget* parent)
    : TWinForm(platform, parent),
      // The slides keep their pace with precise timers; the pointer check does not need one.
      TimerRoll(makeTimer(this, "TimerRoll", DockLogic::kRollIntervalMs, Qt::PreciseTimer)),
      TimerDetect(makeTimer(this, "TimerDetect", DockLogic::kDetectIntervalMs, Qt::CoarseTimer)),
      TimerWelcome(makeTimer(this, "TimerWelcome", DockLogic::kWelcomeFirstMs, Qt::PreciseTimer)),
      window_(std::make_unique<Window>(*this)), screen_(std::make_unique<Screen>()),
      roll_(std::make_unique<Timer>(TimerRoll)), detect_(std::make_unique<Timer>(TimerDetect)),
      welcome_(std::make_unique<Timer>(TimerWelcome)),
      dock_(std::make_unique<DockLogic>(*window_, *screen_, *roll_, *detect_, *welcome_)) {
    setObjectName(QStringLiteral("frmDock"));
    connect(TimerRoll, &QTimer::timeout, this, [this] { Guarded([this] { TimerRollTimer(); }, this); });
    connect(TimerDetect, &QTimer::timeout, this, [this] {
        Guarded([this] { TimerDetectTimer(); }, this);
        // The end-to-end tests wait for this line after each pointer check.
        testTrace("pointer check");
    });
    connect(TimerWelcome, &QTimer::timeout, this, [this] { Guarded([this] { TimerWelcomeTimer(); }, this); });

    // Monitors come and go, and change their size, in bursts of signals: the window looks once the burst is over.
    screensChanged_ = new QTimer(this);
    // Single-shot with no delay: every start within one pass of the event loop restarts the same
    // timer, so a burst of screen signals ends in one timeout.
    screensChanged_->setSingleShot(true);
    screensChanged_->setInterval(0);
    connect(screensChanged_, &QTimer::timeout, this, [this] {
        Guarded(
            [this] {
                // A hidden or minimised window is left where it is.
                if (isVisible() && !isMinimized())
                    dock_->ScreensChanged();
            },
            this);
    });
    // Screens that exist now are watched here, and screens added later are watched as they come,
    // in the screenAdded handler below.
    const auto watch = [this](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, screensChanged_, qOverload<>(&QTimer::start));
        connect(screen, &QScreen::availableGeometryChanged, screensChanged_, qOverload<>(&QTimer::start));
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this, watch](QScreen* screen) {
        watch(screen);
        screensChanged_->start();
    });
    // A removed screen or a new primary screen also changes where the window may stand.
    connect(qGuiApp, &QGuiApplication::screenRemoved, screensChanged_, qOverload<>(&QTimer::start));
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, screensChanged_, qOverload<>(&QTimer::start));
}

TfrmDock::~TfrmDock() {
    StopDockTimers();
}

// The base's creation goes first; on the first run nothing is restored, so the window keeps the
// place it was given.
void TfrmDock::FormCreate() {
    TWinForm::FormCreate();
    m_bFirstRun = ReadFirstRun();
    if (!m_bFirstRun)
        RestorePosition();
}

void TfrmDock::FormDestroy() {
    TWinForm::FormDestroy();
    StopDockTimers();
}

void TfrmDock::FormSaveState() {
    SavePosition();
}

bool TfrmDock::ReadFirstRun() {
    IniFile ini(GetSettingsFilePath());
    // A file that is there was written by an earlier run, even when it cannot be read now.
    if (ini.state() == IniFile::State::Unreadable)
        return false;
    // A missing key, or a missing file, reads as true.
    const bool firstRun = ini.readBool(kMirrel, QStringLiteral("FirstRun"), true);
    // The flag is cleared and saved at once, so only this one call in the life of the file answers
    // true; a failed save is logged and the start goes on.
    if (firstRun) {
        ini.writeBool(kMirrel, QStringLiteral("FirstRun"), false);
        try {
            ini.save();
        } catch (const IniWriteError& e) {
            // The window tells it at its next write of the settings; the start goes on.
            DebugLog(QString::fromUtf8(e.what()));
        }
    }
    return firstRun;
}

void TfrmDock::SavePosition() {
    const DockPosition p = dock_->SavePosition();
    IniFile ini(GetSettingsFilePath());
    // A file that could not be read is never written over.
    if (ini.state() == IniFile::State::Unreadable)
        return;
    ini.writeInteger(kPosition, QStringLiteral("Left"), p.Left);
    ini.writeInteger(kPosition, QStringLiteral("Top"), p.Top);
    ini.writeInteger(kPosition, QStringLiteral("Width"), p.Width);
    ini.writeInteger(kPosition, QStringLiteral("Height"), p.Height);
    ini.writeInteger(kPosition, QStringLiteral("State"), p.State);
    // The four Normal keys are written only when DockLogic has a place from before maximising.
    if (p.Normal) {
        ini.writeInteger(kPosition, QStringLiteral("NormalLeft"), p.Normal->x());
        ini.writeInteger(kPosition, QStringLiteral("NormalTop"), p.Normal->y());
        ini.writeInteger(kPosition, QStringLiteral("NormalWidth"), p.Normal->width());
        ini.writeInteger(kPosition, QStringLiteral("NormalHeight"), p.Normal->height());
    }
    ini.save();
}

void TfrmDock::RestorePosition() {
    const IniFile ini(GetSettingsFilePath());
    const DockPosition defaults;
    // Each value missing from the file falls back to DockPosition's default.
    DockPosition saved{ini.readInteger(kPosition, QStringLiteral("Left"), defaults.Left),
                       ini.readInteger(kPosition, QStringLiteral("Top"), defaults.Top),
                       ini.readInteger(kPosition, QStringLiteral("Width"), defaults.Width),
                       ini.readInteger(kPosition, QStringLiteral("Height"), defaults.Height),
                       ini.readInteger(kPosition, QStringLiteral("State"), defaults.State),
                       std::nullopt};
    // Files written before the place before maximising was kept have none.
    const QStringList normalKeys{QStringLiteral("NormalLeft"), QStringLiteral("NormalTop"),
                                 QStringLiteral("NormalWidth"), QStringLiteral("NormalHeight")};
    // INT_MIN marks a missing key, so Normal is set only when all four keys are present; a stored
    // INT_MIN also reads as missing.
    if (std::all_of(normalKeys.begin(), normalKeys.end(),
                    [&](const QString& key) { return ini.readInteger(kPosition, key, INT_MIN) != INT_MIN; })) {
        saved.Normal =
            QRect(ini.readInteger(kPosition, normalKeys[0], 0), ini.readInteger(kPosition, normalKeys[1], 0),
                  ini.readInteger(kPosition, normalKeys[2], 0), ini.readInteger(kPosition, normalKeys[3], 0));
    }
    // The saved place is the frame's: without this second placing, every run would move the window by the
    // frame's width and title bar.
    auto framed = std::make_shared<bool>(isVisible());
    // placeFramed runs this now and, for a hidden window, once more after the framing.
    placeFramed([this, saved, framed] {
        dock_->RestorePosition(saved, *framed);
        *framed = true;
    });
}

void TfrmDock::StopDockTimers() {
    dock_->StopDockTimers();
}

int TfrmDock::GetDockEdge() const {
    return dock_->GetDockEdge();
}

void TfrmDock::RollIn() {
    dock_->RollIn();
}

void TfrmDock::RollOut() {
    dock_->RollOut();
}

void TfrmDock::UnrollIfRolled() {
    dock_->UnrollIfRolled();
}

void TfrmDock::StartWelcome() {
    dock_->StartWelcome();
}

void TfrmDock::TimerRollTimer() {
    dock_->TimerRollTimer();
}

void TfrmDock::TimerDetectTimer() {
    dock_->TimerDetectTimer();
}

void TfrmDock::TimerWelcomeTimer() {
    dock_->TimerWelcomeTimer();
}

// The base shows the window from the tray first, then DockLogic brings a docked window out.
void TfrmDock::ShowFromTray() {
    TWinForm::ShowFromTray();
    dock_->ShowFromTray();
}

void TfrmDock::OnExitSizeMove() {
    TWinForm::OnExitSizeMove();
    dock_->OnExitSizeMove();
}

void TfrmDock::OnEnterSizeMove() {
    TWinForm::OnEnterSizeMove();
    dock_->OnEnterSizeMove();
}

// The base's version is empty, so only DockLogic hears the press.
void TfrmDock::OnWindowHeld() {
    dock_->OnWindowHeld();
}

// DockLogic takes the place of the base's centring.
void TfrmDock::centreOnScreen() {
    dock_->CentreOnScreen();
}

void TfrmDock::ShowCentered() {
    // Shown and not minimised, a window is not centred again; only a docked or rolled one is
    // brought out.
    if (isVisible() && !isMinimized()) {
        // Shown but maybe rolled off the screen: Ctrl+F2 brings a docked window out as the tray does.
        dock_->ShowFromTray();
        return;
    }
    TWinForm::ShowCentered();
    // After the base has centred and shown the window, it is taken off any edge, so it comes back
    // free.
    dock_->Undock();
}
