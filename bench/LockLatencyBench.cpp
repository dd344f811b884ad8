// How long a lock takes while the store's long work runs: F2, sent through XTEST as a user's key, until the
// window is unmapped on the X server, during the apply of a sync answer of 1,000,000 new records, a CSV import
// of 300,000 entries into a database of 400,000 records, and the opening of a database of 700,000 records. The
// goal is at most 1 s each (lock_latency_ms). The main window runs with the real desktop services (raw input,
// idle time, tray) on an Xvfb of the benchmark's own; F2 comes once the work has run for a second.
//
// Each case runs once (its data takes long to make); work_ms says how long the work ran before the lock ended it
// or it ended, cancelled says whether the lock cancelled it. The files are made under a temporary home and
// removed at exit.
#include "MrEncrypt.h"
#include "PrivateDisplay.h"
#include "TempHome.h"
#include "data/TdmDb.h"
#include "desktop/DesktopPlatform.h"
#include "mainform/TFormMain.h"
#include "pages/database/PageOpenedDb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

PrivateDisplay* display = nullptr;

// Whether the window is mapped, asked of the X server on a connection of the benchmark's own.
bool mapped(WId window) {
    Display* x = XOpenDisplay(qgetenv("DISPLAY").constData());
    if (x == nullptr)
        return false;
    XWindowAttributes attributes{};
    const bool viewable =
        XGetWindowAttributes(x, Window(window), &attributes) != 0 && attributes.map_state == IsViewable;
    XCloseDisplay(x);
    return viewable;
}

// A database of count records at path, as a few years of notes leave them.
QString makeDatabase(const QString& path, int count) {
    if (QFile::exists(path))
        return path;
    TdmDb db;
    if (db.CreateDatabase(path, QString()) != MRR_SUCCESS)
        std::abort();
    db.FDConnectionData().execute(
        QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %1) "
                       "INSERT INTO records (created_at, favorited, title, doc, url, tags) "
                       "SELECT 1600000000 + x * 300, x % 10 = 0, 'Record ' || x || ' of the notes', "
                       "'# Record ' || x || char(10) || 'Some text of the record that a year of notes would hold.', "
                       "CASE WHEN x % 5 = 0 THEN 'https://site' || x || '.example/page' ELSE '' END, "
                       "CASE WHEN x % 2 = 0 THEN 'work' ELSE '' END FROM n")
            .arg(count));
    db.CloseDataSet();
    return path;
}

QString makeCsv(const QString& path, int count) {
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        std::abort();
    out.write("mirrel,version:21, 0 items\r\n"
              "created time,title,url,favorited,mask,tip,login,password,content,tags\r\n");
    QByteArray chunk;
    for (int i = 0; i < count; ++i) {
        chunk += "\"1600000000\",\"Imported " + QByteArray::number(i) +
                 "\",\"\",\"0\",\"\",\"\",\"\",\"\",\"# Imported " + QByteArray::number(i) +
                 "\r\na line of the imported note\",\"work\"\r\n";
        if (chunk.size() > (1 << 20)) {
            out.write(chunk);
            chunk.clear();
        }
    }
    out.write(chunk);
    return path;
}

// A sync answer creating count small records under key: a few distinct ones repeated under new server ids.
std::string makeAnswer(const QString& key, int count) {
    std::vector<std::string> items;
    for (int i = 0; i < 100; ++i) {
        const std::string title =
            MrEncrypt::EncodeRecordTitle(QStringLiteral("Note %1").arg(i), key, true).toStdString();
        const std::string doc =
            MrEncrypt::EncodeRecordContent(QStringLiteral("# Note %1\nshort").arg(i), key, true, true).toStdString();
        items.push_back(R"("created_at":1600000000,"favorited":0,"title":")" + title +
                        R"(","url":"","tags":"","password_checksum":"","password_tip":"","url_account":"",)"
                        R"("url_password":"","doc":")" +
                        doc + "\"}");
    }
    std::string answer = R"({"is_writeable":false,"synced_at":1700000500,"server_deletes":"",)"
                         R"("synced_client_records":"","server_updates":[)";
    for (int n = 0; n < count; ++n)
        answer += (n > 0 ? ",{\"sid\":" : "{\"sid\":") + std::to_string(n + 1) + ',' + items[std::size_t(n) % 100];
    return answer + "]}";
}

struct LockRun {
    double latencyMs = -1;
    double workMs = 0;
    bool cancelled = false;
};

// Starts work from the window's event loop, presses F2 once it has run for a second, and measures until the
// window is unmapped and the lock has run.
LockRun lockDuring(TFormMain& form, TdmDb& db, const std::function<void()>& work) {
    LockRun run;
    QElapsedTimer clock;
    qint64 pressedAt = -1;
    std::thread keys;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (pressedAt < 0 && clock.elapsed() >= 1000) {
            pressedAt = clock.elapsed();
            // The key goes from another thread: this one stays free to hear it.
            keys = std::thread([] {
                display->run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("F2")});
            });
        } else if (pressedAt >= 0 && run.latencyMs < 0 && !mapped(form.winId())) {
            run.latencyMs = double(clock.elapsed() - pressedAt);
        }
    });
    QTimer::singleShot(0, [&] {
        clock.start();
        poll.start(2);
        work();
        run.workMs = double(clock.elapsed());
        run.cancelled = db.LastWorkCancelled();
    });
    QElapsedTimer limit;
    limit.start();
    while ((!form.isLocked() || run.latencyMs < 0) && limit.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    poll.stop();
    if (keys.joinable())
        keys.join();
    return run;
}

struct Window {
    explicit Window(const QString& database) {
        QFile ini(GetSettingsFilePath());
        if (!ini.open(QIODevice::WriteOnly))
            std::abort();
        ini.write("[Mirrel]\nFirstRun=0\n[Position]\nLeft=100\nTop=100\nWidth=420\nHeight=600\n[Recent]\ndb0=" +
                  database.toUtf8() + "\n");
        ini.close();
        form = std::make_unique<TFormMain>(db, nullptr, platform.view());
        form->FormCreate();
        form->show();
        QElapsedTimer limit;
        limit.start();
        while ((form->isOpenPending() || !db.FDConnectionData().isOpen() || !mapped(form->winId())) &&
               limit.elapsed() < 600000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    ~Window() {
        form->FormSaveState();
        form->FormDestroy();
    }

    DesktopPlatform platform;
    TdmDb db;
    std::unique_ptr<TFormMain> form;
};

void report(benchmark::State& state, const LockRun& run) {
    state.SetIterationTime(run.latencyMs / 1000.0);
    state.counters["lock_latency_ms"] = run.latencyMs;
    state.counters["work_ms"] = run.workMs;
    state.counters["cancelled"] = run.cancelled ? 1 : 0;
}

void BM_Lock_DuringSyncApply(benchmark::State& state) {
    const TempHome home;
    const QString path = makeDatabase(GetDataFilePath(QStringLiteral("sync.mrdbx")), 1000);
    for (auto _ : state) {
        Window window(path);
        const QString key = MrEncrypt::GetClientRecordKeyFromMask(
            window.db.FDConnectionData().scalar(QStringLiteral("SELECT mrsession FROM configs")).toString());
        std::string answer = makeAnswer(key, 1000000);
        state.counters["answer_MiB"] = double(answer.size()) / 1048576.0;
        report(state,
               lockDuring(*window.form, window.db, [&] { window.db.SetServerUpdateJsonString(std::move(answer)); }));
    }
}
BENCHMARK(BM_Lock_DuringSyncApply)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(1);

void BM_Lock_DuringCsvImport(benchmark::State& state) {
    const TempHome home;
    const QString path = makeDatabase(GetDataFilePath(QStringLiteral("import.mrdbx")), 400000);
    const QString csv = makeCsv(GetDataFilePath(QStringLiteral("import.csv")), 300000);
    for (auto _ : state) {
        Window window(path);
        report(state, lockDuring(*window.form, window.db,
                                 [&] { window.form->pageOpenedDb()->ListBoxItemDbImportClickProc(csv); }));
    }
}
BENCHMARK(BM_Lock_DuringCsvImport)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(1);

void BM_Lock_DuringOpen(benchmark::State& state) {
    const TempHome home;
    const QString large = makeDatabase(GetDataFilePath(QStringLiteral("large.mrdbx")), 700000);
    const QString small = makeDatabase(GetDataFilePath(QStringLiteral("small.mrdbx")), 10);
    for (auto _ : state) {
        Window window(small);
        report(state, lockDuring(*window.form, window.db, [&] { window.form->OpenDatabaseFile(large, true); }));
    }
}
BENCHMARK(BM_Lock_DuringOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(1);

} // namespace

int main(int argc, char** argv) {
    PrivateDisplay own({});
    if (!own.isReady()) {
        std::fprintf(stderr, "bench_lock: %s\n", own.error().toLocal8Bit().constData());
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
    return 0;
}
