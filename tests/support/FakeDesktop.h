// Fakes of the window's desktop services, for widget tests that run without a desktop: global keys and
// clicks sent by the test, an idle time the test sets, a tray that records what it shows, and an autostart
// entry kept in memory that can be told to refuse writes.
#pragma once

#include "desktop/Autostart.h"
#include "desktop/IdleSource.h"
#include "desktop/InputMonitor.h"
#include "desktop/TrayHost.h"
#include "desktop/WinPlatform.h"

#include <QIcon>
#include <QString>

#include <optional>
#include <stdexcept>

class FakeInputMonitor : public InputMonitor {
  public:
    bool available = true;
    bool isAvailable() const override { return available; }
    void release(GlobalKey key, bool ctrlDown = false) { emit keyReleased(key, ctrlDown); }
    void releaseLeftButton() { emit leftButtonReleased(); }
};

class FakeIdleSource : public IdleSource {
  public:
    quint64 milliseconds = 0;
    quint64 idleMilliseconds() const override { return milliseconds; }
    void setSeconds(quint64 seconds) { milliseconds = seconds * 1000; }
};

class FakeTrayHost : public TrayHost {
  public:
    bool available = true;
    bool shown = false;
    QString toolTip;
    QMenu* menu = nullptr;
    int iconChanges = 0;

    bool isAvailable() const override { return available; }
    void setIcon(const QIcon&) override { ++iconChanges; }
    void setToolTip(const QString& text) override { toolTip = text; }
    void setMenu(QMenu* m) override { menu = m; }
    void show() override { shown = true; }
    void hide() override { shown = false; }
    bool isShown() const override { return shown; }
    void click() { emit leftClicked(); }
};

class FakeAutostart : public Autostart {
  public:
    std::optional<QString> entry;
    bool refuseWrites = false;

    std::optional<QString> read() const override { return entry; }
    void write(const QString& program) override {
        if (refuseWrites)
            throw std::runtime_error("Unable to write to the autostart folder");
        entry = program;
    }
    void remove() override { entry.reset(); }
};

struct FakeDesktop {
    FakeInputMonitor input;
    FakeIdleSource idle;
    FakeTrayHost tray;
    FakeAutostart autostart;

    WinPlatform platform() { return WinPlatform{&input, &idle, &tray, &autostart}; }
};
