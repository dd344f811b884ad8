// The docking of the main window without a widget: the window left at a screen edge slides off it (rolls in)
// until a strip remains when the pointer leaves it, slides back (rolls out) when the pointer touches the strip,
// plays the first run's welcome slide up into the top edge, and turns the saved position into its place at the
// start. It acts on three small interfaces: the window (its outer bounds, the program's own moves, its size and
// maximised state), the screen (the monitors with their work areas, the primary first, and the pointer) and three
// timers. TfrmDock hands in the real window, screen and QTimers; the tests hand in fakes.
//
// The docked edge m_nRollType is also the settings' State: 0 none, 1 left, 2 top, 3 right, 4 bottom; State 5
// is a maximised window. Positions are the window's outer top-left corner; W and H its outer size. The edges are
// those of the monitor the window stands on, the one that holds the most of it (of a window on none, the nearest;
// the primary wins a tie), and every edge rule is stated relative to that monitor's top-left corner.
//
// States, with the operation that leaves each:
//   free               --OnExitSizeMove at a docking edge: TimerDetect-->                docked, watching
//   docked, watching   --TimerDetectTimer, pointer outside: RollIn-->                  rolling in (TimerRoll)
//   rolling in         --TimerRollTimer at the end position-->                         rolled in (m_bRolled)
//   rolled in          --TimerDetectTimer, pointer on the strip; ShowFromTray: RollOut--> rolling out
//   rolling out        --TimerRollTimer at the end position-->                         docked, watching (pointer
//                        inside) or shown and waiting for the pointer to pass (m_bRolled, pointer outside)
//   moving or sizing   --OnEnterSizeMove stops TimerDetect; OnExitSizeMove finds the edge again
//   docked             --ScreensChanged, its edge no longer a docking edge or its monitor gone: Undock-->  free
//   any                --StopDockTimers (the lock): every timer stops, the state stays
// (1) Only a window that fits its monitor and is not maximised slides, the welcome slide included; a window
//     wholly off every monitor is centred on the primary one instead of sliding.
// (2) A step that leaves the window where it was ends its slide at the end position: the window manager holds
//     the window there, and stepping on would never reach the end. A step of a roll-in that the window manager
//     answers by putting the window back against the slide (a manager that keeps windows on the screen) ends the
//     slide where the manager put it, with no further move.
// (3) A restored window lies where the user can reach it: it is no larger than its monitor's work area, a free
//     position is kept only while its header lies on a monitor's work area (else the window is centred on the
//     primary), and a docked window is kept in the work area along its edge. A docked place that lies on no
//     monitor, or at an edge that is no docking edge any more, comes back free and centred on the primary.
// (4) TimerDetect runs only while the window is docked.
// (5) While the user holds or moves the window nothing of the docking moves it: no pointer check, no slide. A
//     window the user has moved counts as shown, wherever it was rolled before; a slide held by a click that
//     moved nothing goes on to its end.
// (6) A monitor's edge is a docking edge for a window only when the window rolled in there would lie on no other
//     monitor: an edge shared with another monitor is never one. With a single monitor every edge is one.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>
#include <vector>

class DockWindow {
  public:
    virtual ~DockWindow() = default;
    // The outer bounds, the window manager's frame included, in screen coordinates.
    virtual QRect bounds() const = 0;
    // Puts the outer top-left corner there: the program's own move, never counted as the user's.
    virtual void moveTo(const QPoint& topLeft) = 0;
    // The size without the frame, as the settings file keeps it.
    virtual QSize clientSize() const = 0;
    virtual void resizeClient(const QSize& size) = 0;
    virtual bool isMaximized() const = 0;
    virtual void setMaximized(bool maximized) = 0;
};

// One monitor: its rectangle on the desktop, and the part of it that windows may use (without the panels a
// desktop keeps along its edges).
struct DockMonitor {
    QRect geometry;
    QRect workArea;
};

class DockScreen {
  public:
    virtual ~DockScreen() = default;
    // The monitors as the window system has them now, the primary first.
    virtual std::vector<DockMonitor> monitors() const = 0;
    // The pointer's position; nothing when no pointer can be read.
    virtual std::optional<QPoint> pointer() const = 0;
};

class DockTimer {
  public:
    virtual ~DockTimer() = default;
    // Starts a stopped timer; a running one keeps its rhythm.
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual void setInterval(int milliseconds) = 0;
};

// The section "Position" of the settings file, with its defaults.
struct DockPosition {
    int Left = 100;
    int Top = 100;
    int Width = 300;
    int Height = 500;
    int State = 0;
    // Beside a maximised State: the outer top-left corner and the size without the frame that the window had
    // before it was maximised, where un-maximising takes it back to. Nothing when not known.
    std::optional<QRect> Normal = std::nullopt;
};

class DockLogic {
  public:
    static constexpr int kStateMaximised = 5;
    static constexpr int kRollIntervalMs = 30;
    static constexpr int kDetectIntervalMs = 250;
    static constexpr int kWelcomeFirstMs = 1000;
    static constexpr int kWelcomeStepMs = 50;

    DockLogic(DockWindow& window, DockScreen& screen, DockTimer& roll, DockTimer& detect, DockTimer& welcome);

    // The edge the window is at: left wins, then right, then top, then bottom; 0 for none.
    int GetDockEdge() const;
    void RollIn();
    void RollOut();
    void UnrollIfRolled();

    void TimerRollTimer();
    void TimerDetectTimer();
    void TimerWelcomeTimer();

    // Starts the first run's welcome slide: a second's wait, then steps every 50 ms.
    void StartWelcome();
    void OnEnterSizeMove();
    void OnExitSizeMove();
    // The user has pressed the button on the window or its frame: a move may begin, with no word of it from the
    // window manager until it ends.
    void OnWindowHeld();
    // What showing the window from the tray adds: a docked window slides out; a free one whose header is on no
    // display, and a docked one whose monitor went meanwhile, come back centred.
    void ShowFromTray();
    // Makes the window fit the work area, then centres it on the screen, inside the work area.
    void CentreOnScreen();
    // The program has centred the window: it is at no edge any more.
    void Undock();
    // A monitor came or went, or changed its size or its work area: a docked window whose edge is no docking edge
    // any more, and a free one whose header is on no monitor, come back free and centred on the primary; a free
    // window larger than its monitor's work area is made to fit it.
    void ScreensChanged();
    void StopDockTimers();

    DockPosition SavePosition() const;
    // framed: whether the window manager has framed the window. A window saved maximised with its place before is
    // put there first and maximised only once framed: a manager takes the place a window has when it maximises it
    // as the one un-maximising goes back to, and before the frame is there that place is the frame's inner corner.
    void RestorePosition(const DockPosition& saved, bool framed = true);

    int rollType() const { return m_nRollType; }
    bool rollingIn() const { return m_bRollIn; }
    bool rolled() const { return m_bRolled; }
    bool welcomeShown() const { return m_bShowWelcome; }

    // Where a window of this outer size stands centred on the screen, halves rounded to even.
    static QPoint CenteredTopLeft(const QRect& screen, const QSize& window);
    // The height of the top of the window that must lie on a display for a free position to be kept: the window
    // manager's title bar and the window's own toolbar.
    static constexpr int kHeaderHeight = 40;
    // Whether the header of a window with these outer bounds lies in one of the work areas: its whole height, and
    // of its width at least a grip of 100 units (all of it when narrower).
    static bool HeaderOnScreen(const QRect& bounds, const std::vector<QRect>& workAreas);
    // The client size that makes outer bounds of this size fit the work area; the frame keeps its own size.
    static QSize FittedClientSize(const QSize& client, const QSize& outer, const QRect& workArea);
    // The top-left corner that moves the outer bounds into the work area as far as they fit, the top-left corner
    // first: a window taller than the area keeps its header in it.
    static QPoint KeptInArea(const QRect& bounds, const QRect& workArea);

  private:
    // The monitors, never none: without any the window fits nowhere and never slides.
    std::vector<DockMonitor> monitors() const;
    // The rectangle of the monitor the window stands on now.
    QRect monitorRect() const;
    // The edge of the window's bounds relative to its monitor's top-left corner, where the edge rules are stated.
    int dockEdge(const std::vector<DockMonitor>& ms, const QRect& bounds) const;
    // The position a slide ends at on the docked edge, in the direction of m_bRollIn, relative to the monitor s.
    QPoint slideEnd(const QRect& b, const QRect& s) const;
    void finishSlide();
    bool pointerNear(int margin) const;
    bool fitsScreen(const QRect& b, const QRect& s) const;
    void fitWorkArea(const QRect& workArea);
    // Whether the window is docked at an edge that is no docking edge any more, or on a monitor that is gone.
    bool dockedPlaceGone(const std::vector<DockMonitor>& ms) const;
    // Remembers the window's present place and size as the one un-maximising goes back to.
    void noteNormal();

    DockWindow& window_;
    DockScreen& screen_;
    DockTimer& TimerRoll;
    DockTimer& TimerDetect;
    DockTimer& TimerWelcome;

    int m_nRollType = 0;
    bool m_bRollIn = false;
    bool m_bRolled = false;
    bool m_bShowWelcome = false;
    // Where the window stood before the last step of the running slide, to see a step that did not move it, and
    // where that step asked for: on the desktop.
    std::optional<QPoint> rollStepFrom_;
    QPoint rollStepTo_;
    std::optional<QPoint> welcomeStepFrom_;
    // Where the window stood when the user's move or resize began.
    std::optional<QRect> sizeMoveFrom_;
    // A slide was running when the user took hold of the window.
    bool slideHeld_ = false;
    // The outer top-left corner and the size without the frame the window last had when not maximised.
    std::optional<QRect> normal_;
};
