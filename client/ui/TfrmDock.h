// The docking base between the window base and the main window: it reads the first-run flag, remembers the
// window's position and state between runs, and holds the timers of the screen-edge slides. The window stays
// on top of other windows (the window base's flag).
//
// Settings it owns in the settings file: [Mirrel] FirstRun, and [Position] Left, Top, Width, Height, State
// (0 free, 1 to 4 the docked edge left, top, right, bottom, 5 maximised).
// (1) Only the very first ReadFirstRun in the life of the settings file answers true: it clears the flag at once.
// (2) A restored window always lies on a screen: a saved position that no screen shows any more is centred.
#pragma once

#include "TWinForm.h"

class QTimer;

class TfrmDock : public TWinForm {
    Q_OBJECT

  public:
    explicit TfrmDock(const WinPlatform& platform, QWidget* parent = nullptr);

    void FormCreate();
    void FormDestroy();
    void FormSaveState();

    // Reads [Mirrel] FirstRun (default true) and writes 0 there when it read true; throws IniWriteError when
    // that write fails.
    static bool ReadFirstRun();
    void SavePosition();
    void RestorePosition();
    void StopDockTimers();

    QTimer* TimerRoll;
    QTimer* TimerDetect;
    QTimer* TimerWelcome;

  protected:
    int m_nRollType = 0;
    bool m_bRollIn = false;
    bool m_bRolled = false;
    bool m_bShowWelcome = false;
    bool m_bFirstRun = false;
};
