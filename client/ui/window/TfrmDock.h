// The docking base between the window base and the main window: it reads the first-run flag, remembers the
// window's position and docked edge between runs, and runs the screen-edge slides and the first run's welcome
// slide. The rules and states of the docking live in DockLogic; this class hands it the real window, the
// screen, the pointer (QCursor) and three QTimers, and turns the window base's move and size notifications and
// the tray's show into its operations. The window stays on top of other windows (the window base's flag).
//
// Settings it owns in the settings file: [Mirrel] FirstRun, and [Position] Left, Top, Width, Height, State
// (0 free, 1 to 4 the docked edge left, top, right, bottom, 5 maximised), and NormalLeft, NormalTop,
// NormalWidth, NormalHeight: the place and size the window had before it was maximised.
// (1) Only the very first ReadFirstRun in the life of the settings file answers true: it clears the flag at once.
// (2) Every move the docking makes is the program's own: it never counts as the user moving the window.
#pragma once

#include "window/DockLogic.h"
#include "window/TWinForm.h"

#include <memory>

class QTimer;

class TfrmDock : public TWinForm {
    Q_OBJECT

  public:
    explicit TfrmDock(const WinPlatform& platform, QWidget* parent = nullptr);
    ~TfrmDock() override;

    void FormCreate();
    void FormDestroy();
    void FormSaveState();

    // Reads [Mirrel] FirstRun (default true) and writes 0 there when it read true; throws IniWriteError when
    // that write fails.
    static bool ReadFirstRun();
    void SavePosition();
    void RestorePosition();
    void StopDockTimers();
    int GetDockEdge() const;
    void RollIn();
    void RollOut();
    void UnrollIfRolled();
    // Starts the first run's welcome slide up into the top edge.
    void StartWelcome();

    // --- Overrides of the window base ---
    void ShowFromTray() override;
    void OnExitSizeMove() override;
    void OnEnterSizeMove() override;
    void OnWindowHeld() override;
    // A shown window that is docked slides out, as from the tray; a hidden one comes back centred and free.
    void ShowCentered() override;

    const DockLogic& dock() const { return *dock_; }

    QTimer* TimerRoll;
    QTimer* TimerDetect;
    QTimer* TimerWelcome;

  protected:
    // Fits the window into the screen's work area before centring it: a screen shorter than the window would
    // otherwise leave its header above the screen.
    void centreOnScreen() override;
    void TimerRollTimer();
    void TimerDetectTimer();
    void TimerWelcomeTimer();

    bool m_bFirstRun = false;

  private:
    class Window;
    class Screen;
    class Timer;

    std::unique_ptr<Window> window_;
    std::unique_ptr<Screen> screen_;
    std::unique_ptr<Timer> roll_;
    std::unique_ptr<Timer> detect_;
    std::unique_ptr<Timer> welcome_;
    std::unique_ptr<DockLogic> dock_;
    // Runs once after a burst of changes to the monitors.
    QTimer* screensChanged_;
};
