// The desktop services of the running program: X11 raw input for the global keys, the X11 idle time, the
// tray icon and the XDG autostart entry. The tests make their own WinPlatform of fakes instead.
#pragma once

#include "desktop/WinPlatform.h"

#include <memory>

class QtTrayHost;
class X11IdleSource;
class X11InputMonitor;
class XdgAutostart;

class DesktopPlatform {
  public:
    DesktopPlatform();
    ~DesktopPlatform();

    WinPlatform view() const;

  private:
    std::unique_ptr<X11InputMonitor> input_;
    std::unique_ptr<X11IdleSource> idle_;
    std::unique_ptr<QtTrayHost> tray_;
    std::unique_ptr<XdgAutostart> autostart_;
};
