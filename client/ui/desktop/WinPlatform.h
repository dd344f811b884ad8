// The desktop services a window of the program needs, handed in from outside: the global input, the idle time,
// the notification area and the session autostart. The program passes the X11 implementations; the tests pass
// fakes. The window does not own them.
#pragma once

class Autostart;
class IdleSource;
class InputMonitor;
class TrayHost;

struct WinPlatform {
    InputMonitor* input = nullptr;
    IdleSource* idle = nullptr;
    TrayHost* tray = nullptr;
    Autostart* autostart = nullptr;
};
