// The database pages' work on large databases, each beside what the store does alone: importing a CSV file of
// 100,000 records from the database options page (busy overlay, import, record list shown and painted) beside
// the store's import of the same file; exporting 100,000 records from that page beside the store's export;
// opening a database of 100,000 records from the drawer's recent list until the record list has been painted,
// beside the store's opening of the same file, which fills the record list's data set.
//
// The window is the main window as the program starts it (settings file, recent list, the opening after the
// first paint), on the offscreen platform with fake desktop services. The file dialogs are left out: the
// window's work starts once a file is chosen. The databases are generated once per run in a temporary home
// and removed at exit; every import works on a fresh copy of an empty database, made while the timer is
// paused.
#include "FakeDesktop.h"
#include "MrGlobal.h"
#include "TempHome.h"
#include "data/TdmDb.h"
#include "mainform/TFormMain.h"
#include "overlays/MultiViewMain.h"
#include "pages/database/PageOpenedDb.h"
#include "pages/recordlist/PageHome.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr int kRecords = 100000;

TempHome& benchHome() {
    static TempHome home;
    return home;
}

QString benchFile(const QString& name) {
    benchHome();
    return GetDataFilePath(name);
}

// A database of kRecords records as a few years of use leave them: a title and a Markdown text of some lines,
// a link with its login on every fifth, tags on half, a favourite on every tenth.
QString makeLargeDatabase(const QString& name) {
    const QString path = benchFile(name);
    TdmDb db;
    if (db.CreateDatabase(path, QString()) != MRR_SUCCESS)
        std::abort();
    db.FDConnectionData().execute(
        QStringLiteral(
            "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %1) "
            "INSERT INTO records (created_at, favorited, title, doc, url, url_account, url_password, tags) "
            "SELECT 1600000000 + x * 300, x % 10 = 0, 'Record ' || x || ' of the notes', "
            "'# Record ' || x || ' of the notes' || char(13, 10) || char(13, 10) || 'Some text of the record, "
            "with \"quotes\" now and then,' || char(13, 10) || 'a second line and a third one that a year of "
            "notes would hold.', "
            "CASE WHEN x % 5 = 0 THEN 'https://site' || x || '.example/page' ELSE '' END, "
            "CASE WHEN x % 5 = 0 THEN 'me' || x || '@mail.example' ELSE '' END, "
            "CASE WHEN x % 5 = 0 THEN 'secret ' || x ELSE '' END, "
            "CASE WHEN x % 2 = 0 THEN 'work,topic' || (x % 50) ELSE '' END FROM n")
            .arg(kRecords));
    return path;
}

const QString& sourceDatabase() {
    static const QString path = makeLargeDatabase(QStringLiteral("source.mrdbx"));
    return path;
}

const QString& otherDatabase() {
    static const QString path = makeLargeDatabase(QStringLiteral("other.mrdbx"));
    return path;
}

const QString& emptyDatabase() {
    static const QString path = [] {
        const QString p = benchFile(QStringLiteral("empty.mrdbx"));
        TdmDb db;
        if (db.CreateDatabase(p, QString()) != MRR_SUCCESS)
            std::abort();
        return p;
    }();
    return path;
}

const QString& csvFile() {
    static const QString path = [] {
        const QString p = benchFile(QStringLiteral("records.csv"));
        TdmDb db;
        if (db.OpenDatabase(sourceDatabase(), QString()) != MRR_SUCCESS || db.ExportCsv(p) != kRecords)
            std::abort();
        return p;
    }();
    return path;
}

// A fresh copy of the empty database at name; the window or the store must not hold name open.
QString freshEmptyCopy(const QString& name) {
    const QString to = benchFile(name);
    QFile::remove(to);
    if (!QFile::copy(emptyDatabase(), to))
        std::abort();
    return to;
}

// Counts the paints of a widget.
class PaintWatch : public QObject {
  public:
    explicit PaintWatch(QWidget* watched) { watched->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
    bool painted = false;
};

// The main window started on a database as the program starts it, its record list watched for paints.
class BenchWindow {
  public:
    explicit BenchWindow(const QString& database) {
        QFile ini(GetSettingsFilePath());
        if (!ini.open(QIODevice::WriteOnly))
            std::abort();
        ini.write("[Mirrel]\nFirstRun=0\n[Recent]\ndb0=" + database.toUtf8() + "\n");
        ini.close();
        form_ = std::make_unique<TFormMain>(db_, nullptr, desktop_.platform());
        form_->FormCreate();
        form_->show();
        QElapsedTimer started;
        started.start();
        while (form_->isOpenPending() && started.elapsed() < 30000)
            QApplication::processEvents();
        if (db_.connectionPath() != database || !db_.FDConnectionData().isOpen())
            std::abort();
        watch_ = std::make_unique<PaintWatch>(form_->pageHome()->ListViewRecords->viewport());
        waitForListPaint();
    }
    ~BenchWindow() { form_->FormDestroy(); }

    TFormMain& form() { return *form_; }
    TdmDb& db() { return db_; }

    void expectListPaint() { watch_->painted = false; }
    // Runs the event loop until the record list has been painted since expectListPaint().
    void waitForListPaint() {
        QElapsedTimer waited;
        waited.start();
        while (!watch_->painted) {
            QApplication::processEvents(QEventLoop::AllEvents);
            if (waited.elapsed() > 30000)
                std::abort();
        }
    }

  private:
    FakeDesktop desktop_;
    TdmDb db_;
    std::unique_ptr<TFormMain> form_;
    std::unique_ptr<PaintWatch> watch_;
};

void BM_CsvImportWindow_Window(benchmark::State& state) {
    const QString csv = csvFile();
    BenchWindow window(freshEmptyCopy(QStringLiteral("import-0.mrdbx")));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The window holds the other copy open, so this one can be made afresh.
        const QString target = freshEmptyCopy(QStringLiteral("import-%1.mrdbx").arg(++round % 2));
        window.form().OpenDatabaseFile(target, false);
        window.waitForListPaint();
        window.expectListPaint();
        state.ResumeTiming();
        window.form().pageOpenedDb()->ListBoxItemDbImportClickProc(csv);
        window.waitForListPaint();
        if (window.db().FDQueryHeaders().recordCount() != kRecords)
            std::abort();
    }
    state.counters["records"] = kRecords;
}
BENCHMARK(BM_CsvImportWindow_Window)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CsvImportWindow_Baseline(benchmark::State& state) {
    const QString csv = csvFile();
    TdmDb db;
    for (auto _ : state) {
        state.PauseTiming();
        db.CloseDataSet();
        if (db.OpenDatabase(freshEmptyCopy(QStringLiteral("import-store.mrdbx")), QString()) != MRR_SUCCESS)
            std::abort();
        state.ResumeTiming();
        if (db.ImportCsv(csv) != kRecords)
            std::abort();
    }
    state.counters["records"] = kRecords;
}
BENCHMARK(BM_CsvImportWindow_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CsvExportWindow_Window(benchmark::State& state) {
    BenchWindow window(sourceDatabase());
    const QString out = benchFile(QStringLiteral("export-window.csv"));
    for (auto _ : state) {
        window.expectListPaint();
        window.form().pageOpenedDb()->ListBoxItemDbExportClickProc(out);
        window.waitForListPaint();
    }
    state.counters["records"] = kRecords;
}
BENCHMARK(BM_CsvExportWindow_Window)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_CsvExportWindow_Baseline(benchmark::State& state) {
    TdmDb db;
    if (db.OpenDatabase(sourceDatabase(), QString()) != MRR_SUCCESS)
        std::abort();
    const QString out = benchFile(QStringLiteral("export-store.csv"));
    for (auto _ : state) {
        if (db.ExportCsv(out) != kRecords)
            std::abort();
    }
    state.counters["records"] = kRecords;
}
BENCHMARK(BM_CsvExportWindow_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_RecentOpen_Window(benchmark::State& state) {
    BenchWindow window(sourceDatabase());
    // The recent list holds both databases; each round opens the one that is not current.
    window.form().OpenDatabaseFile(otherDatabase(), false);
    window.waitForListPaint();
    MultiViewMain* drawer = window.form().multiViewMain();
    for (auto _ : state) {
        const QString other = drawer->recentPaths().value(1);
        window.form().ShowDrawer();
        window.expectListPaint();
        drawer->ListViewRecentItemClickEx(1, RecentEntryLayout::Part::Entry);
        window.waitForListPaint();
        if (window.db().connectionPath() != other || window.db().FDQueryHeaders().recordCount() != kRecords)
            std::abort();
    }
    state.counters["records"] = kRecords;
}
BENCHMARK(BM_RecentOpen_Window)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_RecentOpen_Baseline(benchmark::State& state) {
    TdmDb db;
    const QString paths[] = {sourceDatabase(), otherDatabase()};
    int round = 0;
    for (auto _ : state) {
        if (db.OpenDatabase(paths[++round % 2], QString()) != MRR_SUCCESS ||
            db.FDQueryHeaders().recordCount() != kRecords)
            std::abort();
    }
    state.counters["records"] = kRecords;
}
BENCHMARK(BM_RecentOpen_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace
