// A sync of 10,000 changed records from the main window's sync button, through the fake service on 127.0.0.1,
// beside the cloud client's DoSync alone on a database of the same shape against the same service. What lies
// between them is the window's part: the dispatcher, the exchange on a worker thread while the window waits
// in its event loop, the busy overlay, the turning sync button and the toast.
//
// Each database holds 10,000 records and is bound to a notebook of its own; it has been synced once before the
// timing starts, so every round sends the same 10,000 records as changes. Marking them changed again is done
// while the timer is paused. The home folder and the databases are made once per run and removed at exit; the
// window runs on the offscreen platform.
#include "FakeDesktop.h"
#include "FakeService.h"
#include "MrGlobal.h"
#include "StoreNetLink.h"
#include "TdmNet.h"
#include "TempHome.h"
#include "data/TdmDb.h"
#include "mainform/TFormMain.h"
#include "overlays/LayoutMessage.h"

#include <QApplication>
#include <QFile>
#include <QLabel>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kRecords = 10000;

struct Service {
    TempHome home;
    FakeService fake;
    int user = fake.addAccount("bench@example.org", "bench password", "Bench");
    ServiceSettings settings{QString::fromStdString(fake.baseUrl()), {}, {}};
};

Service& service() {
    static Service s;
    return s;
}

void markAllChanged(TdmDb& db) {
    db.FDConnectionData().execute(QStringLiteral("UPDATE records SET synced=0;"));
    db.ShowSyncFlag(true);
}

// A database of kRecords notes at name, bound to a new notebook and synced once; its path. Made once per run.
QString prepareDatabase(const QString& name) {
    Service& s = service();
    const QString path = GetDataFilePath(name);
    if (QFile::exists(path))
        return path;
    TdmDb db;
    if (db.CreateDatabase(path, QString()) != MRR_SUCCESS)
        std::abort();
    db.FDConnectionData().execute(
        QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %1) "
                       "INSERT INTO records (title, doc, tags, created_at) "
                       "SELECT 'Record ' || x, '# Record ' || x || char(10) || 'Some text of the record that a year "
                       "of notes would hold, with a link now and then.', "
                       "CASE WHEN x % 2 = 0 THEN 'work' ELSE '' END, 1700000000 + x FROM n")
            .arg(kRecords));
    QString msg;
    db.Login(s.user, QString::fromStdString(s.fake.issueToken(s.user)), QStringLiteral("Bench"), msg);
    const int id = s.fake.addNotebook(s.user, name.toStdString(), "");
    const FakeService::Notebook nb = s.fake.notebook(id);
    db.RenewConfig(QString::fromStdString(s.fake.issueToken(s.user, id)), QString::fromStdString(nb.mrsession),
                   QString::fromStdString(nb.name), QString::fromStdString(nb.uuid), id);
    StoreNetLink link(db);
    TdmNet net(link, s.settings);
    net.setLogSink([](const QString&) {});
    if (net.DoSync(msg) != MRR_SUCCESS || s.fake.recordCount(id) != std::size_t(kRecords))
        std::abort();
    db.CloseDataSet();
    return path;
}

void BM_CloudSync_Window(benchmark::State& state) {
    Service& s = service();
    const QString path = prepareDatabase(QStringLiteral("window.mrdbx"));
    {
        QFile ini(GetSettingsFilePath());
        if (!ini.open(QIODevice::WriteOnly))
            std::abort();
        ini.write("[Mirrel]\nFirstRun=0\n[Recent]\ndb0=" + path.toUtf8() + "\n");
    }
    FakeDesktop desktop;
    TdmDb db;
    StoreNetLink link(db);
    TdmNet net(link, s.settings);
    net.setLogSink([](const QString&) {});
    auto form = std::make_unique<TFormMain>(db, &net, desktop.platform());
    form->FormCreate();
    form->show();
    while (form->isOpenPending())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    const QString success = form->GetLocalText(QStringLiteral("Successfully!"));
    for (auto _ : state) {
        state.PauseTiming();
        markAllChanged(db);
        form->layoutMessage()->TimerMessageTimer();
        state.ResumeTiming();
        form->toolSyncClick();
        if (form->layoutMessage()->LabelMessage->text() != success || !form->layoutMessage()->isVisible()) {
            state.SkipWithError("the sync from the window failed");
            break;
        }
    }
    form->FormSaveState();
    net.stopTasks();
    form->FormDestroy();
}
BENCHMARK(BM_CloudSync_Window)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_CloudSync_Baseline(benchmark::State& state) {
    Service& s = service();
    const QString path = prepareDatabase(QStringLiteral("baseline.mrdbx"));
    TdmDb db;
    if (db.OpenDatabase(path, QString()) != MRR_SUCCESS)
        std::abort();
    StoreNetLink link(db);
    TdmNet net(link, s.settings);
    net.setLogSink([](const QString&) {});
    for (auto _ : state) {
        state.PauseTiming();
        markAllChanged(db);
        state.ResumeTiming();
        QString msg;
        if (net.DoSync(msg) != MRR_SUCCESS) {
            state.SkipWithError("DoSync failed");
            break;
        }
    }
}
BENCHMARK(BM_CloudSync_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace
