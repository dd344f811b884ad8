// First-run flag, saved position and the docking timers.
#include "TfrmDock.h"

#include "MrGlobal.h"
#include "desktop/IniFile.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace {

// Section names shared by the settings reads and writes below; kStateMaximised is the State value
// for a maximised window, and any other State value comes from m_nRollType.
const QString kMirrel = QStringLiteral("Mirrel");
const QString kPosition = QStringLiteral("Position");
constexpr int kStateMaximised = 5;

// Each timer is created stopped, with the form as parent so it is freed with the form; the
// interval is in milliseconds.
QTimer* makeTimer(QObject* parent, const char* name, int interval) {
    auto* timer = new QTimer(parent);
    timer->setObjectName(QString::fromLatin1(name));
    timer->setInterval(interval);
    return timer;
}

} // namespace

// The three timers tick every 30, 250 and 1000 ms once started; none is started here.
TfrmDock::TfrmDock(const WinPlatform& platform, QWidget* parent)
    : TWinForm(platform, parent), TimerRoll(makeTimer(this, "TimerRoll", 30)),
      TimerDetect(makeTimer(this, "TimerDetect", 250)), TimerWelcome(makeTimer(this, "TimerWelcome", 1000)) {
    setObjectName(QStringLiteral("frmDock"));
}

void TfrmDock::FormCreate() {
    TWinForm::FormCreate();
    // The flag is read before any restore, so on the first run the window keeps its design
    // geometry and nothing saved is applied.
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
    const bool firstRun = ini.readBool(kMirrel, QStringLiteral("FirstRun"), true);
    if (firstRun) {
        ini.writeBool(kMirrel, QStringLiteral("FirstRun"), false);
        ini.save();
    }
    return firstRun;
}

void TfrmDock::SavePosition() {
    IniFile ini(GetSettingsFilePath());
    const QPoint topLeft = pos();
    ini.writeInteger(kPosition, QStringLiteral("Left"), topLeft.x());
    ini.writeInteger(kPosition, QStringLiteral("Top"), topLeft.y());
    ini.writeInteger(kPosition, QStringLiteral("Width"), width());
    ini.writeInteger(kPosition, QStringLiteral("Height"), height());
    // A maximised window stores 5 and drops its roll type; otherwise the roll type (0 to 4) is
    // stored.
    ini.writeInteger(kPosition, QStringLiteral("State"), isMaximized() ? kStateMaximised : m_nRollType);
    ini.save();
}

void TfrmDock::RestorePosition() {
    const IniFile ini(GetSettingsFilePath());
    const int left = ini.readInteger(kPosition, QStringLiteral("Left"), 100);
    const int top = ini.readInteger(kPosition, QStringLiteral("Top"), 100);
    const int w = ini.readInteger(kPosition, QStringLiteral("Width"), 300);
    const int h = ini.readInteger(kPosition, QStringLiteral("Height"), 500);
    const int state = ini.readInteger(kPosition, QStringLiteral("State"), 0);
    // A maximised state applies none of the saved geometry and returns before the screen checks.
    if (state == kStateMaximised) {
        setWindowState(windowState() | Qt::WindowMaximized);
        return;
    }
    setWindowState(windowState() & ~Qt::WindowMaximized);
    const QScreen* primary = QGuiApplication::primaryScreen();
    // Without a primary screen this rect is empty (width 0), so at the next step neither saved
    // dimension fits and the design size stays, and the centring below is skipped.
    const QRect screen = primary ? primary->geometry() : QRect();
    // A saved size that does not fit the screen keeps the design size.
    resize(screen.width() > w ? w : width(), screen.height() > h ? h : height());
    // The slides that put a docked window at its edge belong to docking; until then every saved state but
    // the maximised one restores the saved place.
    move(left, top);
    // For example, a saved Left of -3000 with a single 1920-wide screen at the origin intersects
    // no screen, so the window is centred on the primary screen instead.
    bool visibleSomewhere = false;
    for (const QScreen* s : QGuiApplication::screens())
        visibleSomewhere = visibleSomewhere || s->geometry().intersects(QRect(QPoint(left, top), size()));
    if (!visibleSomewhere && primary)
        move(CenteredTopLeft(screen, size()));
}

void TfrmDock::StopDockTimers() {
    TimerDetect->stop();
    TimerRoll->stop();
}
