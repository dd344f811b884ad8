// The docking's cost on a real X display: the main window with the real desktop services (raw input, idle
// time, tray) on an Xvfb of the benchmark's own, restored docked and rolled in at the left edge with the
// pointer away from it.
//
// BM_Dock_IdleRolledIn runs the event loop for 60 s and reports the share of one core that the whole process
// used meanwhile (cpu_percent, from /proc/self/stat); the goal is at most 0.5 %. BM_Dock_RollIn and
// BM_Dock_RollOut time one slide of a 400-unit-wide window from its start to its last tick, and report its
// ticks, the time those ticks take at the slide's pace of 30 ms (paced_ms), and the longest wait for a tick
// (max_tick_gap_ms, goal at most 50 ms).
#include "PrivateDisplay.h"
#include "TempHome.h"
#include "data/TdmDb.h"
#include "desktop/DesktopPlatform.h"
#include "mainform/TFormMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

PrivateDisplay* display = nullptr;

// User and system time of this process so far, in milliseconds.
double processCpuMs() {
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    // The command name in parentheses may hold blanks: count the fields after its closing parenthesis.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        else if (i == 15)
            stime = std::stoull(field);
    }
    return double(utime + stime) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

void runEventsFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

void pointerAway() {
    display->run(QStringLiteral("xdotool"),
                 {QStringLiteral("mousemove"), QStringLiteral("1000"), QStringLiteral("900")});
}

// The main window of a later run, docked and rolled in at the left, once its start has settled.
struct DockedWindow {
    DockedWindow() {
        QFile ini(GetSettingsFilePath());
        if (!ini.open(QIODevice::WriteOnly))
            std::abort();
        ini.write("[Mirrel]\nFirstRun=0\n[Position]\nLeft=40\nTop=100\nWidth=400\nHeight=520\nState=1\n");
        ini.close();
        pointerAway();
        form = std::make_unique<TFormMain>(db, nullptr, platform.view());
        form->FormCreate();
        form->show();
        runEventsFor(2000);
    }

    TempHome home;
    DesktopPlatform platform;
    TdmDb db;
    std::unique_ptr<TFormMain> form;
};

std::unique_ptr<DockedWindow> window;

DockedWindow& docked() {
    if (!window)
        window = std::make_unique<DockedWindow>();
    return *window;
}

void BM_Dock_IdleRolledIn(benchmark::State& state) {
    TFormMain& form = *docked().form;
    if (!form.dock().rolled() || form.x() >= 0) {
        state.SkipWithError("the window is not rolled in");
        return;
    }
    pointerAway();
    for (auto _ : state) {
        const double before = processCpuMs();
        QElapsedTimer clock;
        clock.start();
        runEventsFor(60000);
        const double wall = double(clock.elapsed());
        state.SetIterationTime(wall / 1000.0);
        state.counters["cpu_percent"] = (processCpuMs() - before) / wall * 100.0;
    }
    state.counters["still_rolled_in"] = form.dock().rolled() && form.x() < 0 ? 1 : 0;
}
BENCHMARK(BM_Dock_IdleRolledIn)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(1);

// Runs one slide to its end; answers its duration in ms and records its ticks and the longest wait for one.
double timeSlide(TFormMain& form, bool in, int& ticks, double& maxGapMs) {
    QElapsedTimer clock;
    qint64 last = 0;
    ticks = 0;
    maxGapMs = 0;
    const QMetaObject::Connection tick = QObject::connect(form.TimerRoll, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        maxGapMs = std::max(maxGapMs, double(now - last) / 1e6);
        last = now;
        ++ticks;
    });
    clock.start();
    if (in)
        form.RollIn();
    else
        form.RollOut();
    while (form.TimerRoll->isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    QObject::disconnect(tick);
    return ms;
}

void slideBenchmark(benchmark::State& state, bool in) {
    TFormMain& form = *docked().form;
    pointerAway();
    int ticks = 0;
    double worstGap = 0;
    double gap = 0;
    for (auto _ : state) {
        // Bring the window to where this slide starts, untimed.
        const bool out = form.x() == 0;
        if (in != out) {
            int unused = 0;
            timeSlide(form, !in, unused, gap);
        }
        state.SetIterationTime(timeSlide(form, in, ticks, gap) / 1000.0);
        worstGap = std::max(worstGap, gap);
        if (ticks == 0) {
            state.SkipWithError("the window did not slide");
            return;
        }
    }
    state.counters["ticks"] = ticks;
    state.counters["paced_ms"] = ticks * 30.0;
    state.counters["max_tick_gap_ms"] = worstGap;
}

void BM_Dock_RollIn(benchmark::State& state) {
    slideBenchmark(state, true);
}
BENCHMARK(BM_Dock_RollIn)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

void BM_Dock_RollOut(benchmark::State& state) {
    slideBenchmark(state, false);
}
BENCHMARK(BM_Dock_RollOut)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    PrivateDisplay own({});
    if (!own.isReady()) {
        std::fprintf(stderr, "bench_dock: %s\n", own.error().toLocal8Bit().constData());
        return 1;
    }
    display = &own;
    qputenv("DISPLAY", own.name().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (window)
        window->form->FormDestroy();
    window.reset();
    return 0;
}
