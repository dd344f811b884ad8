// The docking of the main window without a widget: the window left at a screen edge slides off it (rolls in)
// until a strip remains when the pointer leaves it, slides back (rolls out) when the pointer touches the strip,
// plays the first run's welcome slide up into the top edge, and turns the saved position into its place at the
// start. It acts on three small interfaces: the window (its outer bounds, the program's own moves, its size and
// maximised state), the screen (the primary screen that the edges belong to, the desktop around all displays,
// the pointer) and three timers. TfrmDock hands in the real window, screen and QTimers; the tests hand in fakes.
//
// The docked edge m_nRollType is also the settings' State: 0 none, 1 left, 2 top, 3 right, 4 bottom; State 5
// is a maximised window. Positions are the window's outer top-left corner; W and H its outer size.
//
// States, with the operation that leaves each:
//   free               --OnExitSizeMove at the desktop's border: TimerDetect-->        docked, watching
//   docked, watching   --TimerDetectTimer, pointer outside: RollIn-->                  rolling in (TimerRoll)
//   rolling in         --TimerRollTimer at the end position-->                         rolled in (m_bRolled)
//   rolled in          --TimerDetectTimer, pointer on the strip; ShowFromTray: RollOut--> rolling out
//   rolling out        --TimerRollTimer at the end position-->                         docked, watching (pointer
//                        inside) or shown and waiting for the pointer to pass (m_bRolled, pointer outside)
//   moving or sizing   --OnEnterSizeMove stops TimerDetect; OnExitSizeMove finds the edge again
//   any                --StopDockTimers (the lock): every timer stops, the state stays
// (1) Only a window that fits the screen and is not maximised slides, the welcome slide included; a window
//     wholly off the screen is centred instead of sliding.
// (2) A step that leaves the window where it was ends its slide at the end position: the window manager holds
//     the window there, and stepping on would never reach the end.
// (3) A restored window lies where the user can reach it: it is no larger than the primary screen's work area, a
//     free position is kept only while its header lies on a display's work area (else the window is centred),
//     and a docked window is kept in the work area along its edge.
// (4) TimerDetect runs only while the window is docked.
// (5) While the user holds or moves the window nothing of the docking moves it: no pointer check, no slide. A
//     window the user has moved counts as shown, wherever it was rolled before; a slide held by a click that
//     moved nothing goes on to its end.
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

class DockScreen {
  public:
    virtual ~DockScreen() = default;
    // The primary screen, whose edges the window docks to.
    virtual QRect screen() const = 0;
    // The rectangle around all displays.
    virtual QRect desktop() const = 0;
    // The part of the primary screen that windows may use: without the panels a desktop keeps along its edges.
    virtual QRect workArea() const = 0;
    // The usable part of each display.
    virtual std::vector<QRect> workAreas() const = 0;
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
    // display comes back centred.
    void ShowFromTray();
    // Makes the window fit the work area, then centres it on the screen, inside the work area.
    void CentreOnScreen();
    // The program has centred the window: it is at no edge any more.
    void Undock();
    void StopDockTimers();

    DockPosition SavePosition() const;
    void RestorePosition(const DockPosition& saved);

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
    // The window's bounds relative to the screen's top-left corner, where the edge rules are stated.
    QRect relativeBounds() const;
    void moveRelative(const QPoint& topLeft);
    // The position a slide ends at on the docked edge, in the direction of m_bRollIn.
    QPoint slideEnd(const QRect& b) const;
    void finishSlide();
    bool pointerNear(int margin) const;
    bool fitsScreen(const QRect& b) const;
    void fitWorkArea();

    DockWindow& window_;
    DockScreen& screen_;
    DockTimer& TimerRoll;
    DockTimer& TimerDetect;
    DockTimer& TimerWelcome;

    int m_nRollType = 0;
    bool m_bRollIn = false;
    bool m_bRolled = false;
    bool m_bShowWelcome = false;
    // Where the window stood before the last step of the running slide, to see a step that did not move it.
    std::optional<QPoint> rollStepFrom_;
    std::optional<QPoint> welcomeStepFrom_;
    // Where the window stood when the user's move or resize began.
    std::optional<QRect> sizeMoveFrom_;
    // A slide was running when the user took hold of the window.
    bool slideHeld_ = false;
};
