// Start-up of the program until its password page has been painted, on a database of 100,000 records that
// needs its password, beside a minimal Qt Widgets program (a label, an edit box and a button) that starts and
// paints the same way. Both are programs of their own, started as fresh processes with the same environment
// on the same X display (an Xvfb of the benchmark's own, with a tray host): the program is its whole run
// (RunProgram) under the name mirrel, ended at the password page's first paint; the baseline links Qt Widgets
// only. Each iteration starts both, in alternating order, and the ratios of their wall and CPU times (the
// child's user and system time) are taken per pair; the counters give the median and the range of each ratio.
// The home folder, the settings file and the large database are made once per run and removed at exit.
#include "MrGlobal.h"
#include "PrivateDisplay.h"
#include "TempHome.h"
#include "data/TdmDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int kRecords = 100000;

TempHome& benchHome() {
    static TempHome home;
    return home;
}

// The settings of a later run whose most recent database holds 100,000 records and a password.
void prepareLaterRun() {
    static const bool done = [] {
        benchHome();
        const QString path = GetDataFilePath(QStringLiteral("large.mrdbx"));
        TdmDb db;
        if (db.CreateDatabase(path, QStringLiteral("bench password")) != MRR_SUCCESS)
            std::abort();
        db.FDConnectionData().execute(
            QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %1) "
                           "INSERT INTO records (title, doc, tags) "
                           "SELECT 'Record ' || x, '# Record ' || x || char(10) || 'Some text of the record "
                           "that a year of notes would hold, with a link now and then.', "
                           "CASE WHEN x % 2 = 0 THEN 'work' ELSE '' END FROM n")
                .arg(kRecords));
        db.CloseDataSet();
        // The probe runs under the program's name: the settings file is the program's.
        QFile ini(GetDataFilePath(QStringLiteral("mirreld.ini")));
        if (!ini.open(QIODevice::WriteOnly))
            std::abort();
        ini.write("[Mirrel]\nFirstRun=0\n[Recent]\ndb0=" + path.toUtf8() + "\n");
        return true;
    }();
    (void)done;
}

double childCpuMs() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

struct Run {
    double wallMs = 0;
    double cpuMs = 0;
};

// One start of program to its first paint; nothing when it failed.
std::optional<Run> startOnce(const QString& program, const QProcessEnvironment& env) {
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const double cpuBefore = childCpuMs();
    QElapsedTimer wall;
    wall.start();
    probe.start(program, QStringList());
    if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return std::nullopt;
    return Run{wall.nsecsElapsed() / 1e6, childCpuMs() - cpuBefore};
}

// Gives the median and the range of values as counters, and prints them on the error stream (scripts/bench
// keeps the standard output for the report).
void addRange(benchmark::State& state, const char* name, std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::string key(name);
    state.counters[key + "_median"] = values[values.size() / 2];
    state.counters[key + "_min"] = values.front();
    state.counters[key + "_max"] = values.back();
    std::fprintf(stderr, "  start-up to the password page, %s: %.2f (%.2f-%.2f)\n", name, values[values.size() / 2],
                 values.front(), values.back());
}

QString probeDir() {
    return QCoreApplication::applicationDirPath();
}

void BM_UiStart_PasswordPageVsBaseline(benchmark::State& state) {
    prepareLaterRun();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), benchHome().path());
    // The session's one-program guard of the probe, apart from any Mirrel that runs on this machine.
    const QString runtime = benchHome().path() + QStringLiteral("/run");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    const QString program = probeDir() + QStringLiteral("/start_probe/mirrel");
    const QString baseline = probeDir() + QStringLiteral("/start_baseline");
    std::vector<double> mainWall, mainCpu, baseWall, baseCpu, wallRatio, cpuRatio;
    bool mainFirst = true;
    for (auto _ : state) {
        std::optional<Run> main, base;
        if (mainFirst) {
            main = startOnce(program, env);
            base = startOnce(baseline, env);
        } else {
            base = startOnce(baseline, env);
            main = startOnce(program, env);
        }
        mainFirst = !mainFirst;
        if (!main || !base) {
            state.SkipWithError("a probe did not reach its first paint");
            return;
        }
        state.SetIterationTime(main->wallMs / 1e3);
        mainWall.push_back(main->wallMs);
        mainCpu.push_back(main->cpuMs);
        baseWall.push_back(base->wallMs);
        baseCpu.push_back(base->cpuMs);
        wallRatio.push_back(main->wallMs / base->wallMs);
        cpuRatio.push_back(main->cpuMs / std::max(base->cpuMs, 0.001));
    }
    addRange(state, "wall_ratio", wallRatio);
    addRange(state, "cpu_ratio", cpuRatio);
    addRange(state, "main_wall_ms", mainWall);
    addRange(state, "main_cpu_ms", mainCpu);
    addRange(state, "base_wall_ms", baseWall);
    addRange(state, "base_cpu_ms", baseCpu);
}
BENCHMARK(BM_UiStart_PasswordPageVsBaseline)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    PrivateDisplay::Options options;
    options.tray = true;
    PrivateDisplay own(options);
    if (!own.isReady()) {
        std::fprintf(stderr, "bench_ui: %s\n", own.error().toLocal8Bit().constData());
        return 1;
    }
    qputenv("DISPLAY", own.name().toLocal8Bit());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
