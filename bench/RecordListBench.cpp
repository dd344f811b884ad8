// The record list page on a database of 100,000 records, in the window itself (offscreen platform, fake
// desktop services), each figure taken until the list has been painted again:
// - opening the database until the list page is painted, beside the store's opening with its list fill alone
//   (and, without the key derivation both pay, reading the list again beside the store's read alone);
// - one keystroke in the search box;
// - deleting one record from the list (a record that reached the server: tombstone, history and the
//   needs-sync flag, which applies the view again);
// - scrolling the list by a page.
// The platform's idle time before a repaint (QT_QPA_UPDATE_IDLE_TIME, 5 ms by default) is set to 0, so the
// figures are the program's own work up to the painted frame.
#include "FakeDesktop.h"
#include "MrGlobal.h"
#include "TempHome.h"
#include "data/TdmDb.h"
#include "mainform/TFormMain.h"
#include "pages/recordlist/PageHome.h"
#include "pages/recordlist/RecordListModel.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr int kRecords = 100000;

// Tells when a widget has been painted since it was last asked.
class PaintWatch : public QObject {
  public:
    explicit PaintWatch(QWidget* watched) { watched->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted_ = true;
        return false;
    }
    void reset() { painted_ = false; }
    // Runs the event loop until the next paint.
    void wait() {
        while (!painted_)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        painted_ = false;
    }

  private:
    bool painted_ = false;
};

struct Bench {
    TempHome home;
    QString path;
    FakeDesktop desktop;
    TdmDb db;
    std::unique_ptr<TFormMain> form;
    std::unique_ptr<PaintWatch> paint;

    Bench() {
        path = GetDefaultDatabasePath();
        {
            TdmDb made;
            if (made.CreateDatabase(path, QString()) != MRR_SUCCESS)
                std::abort();
            made.FDConnectionData().execute(
                QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %1) "
                               "INSERT INTO records (sid, created_at, title, doc, tags, url, favorited) "
                               "SELECT x, 1600000000 + x, 'Record ' || x || ' of a year of notes', '# Record ' || x, "
                               "CASE WHEN x % 3 = 0 THEN 'work' WHEN x % 5 = 0 THEN 'home,读书' ELSE '' END, "
                               "CASE WHEN x % 4 = 0 THEN 'example.org/' || x ELSE '' END, x % 7 = 0 FROM n")
                    .arg(kRecords));
            made.CloseDataSet();
        }
        QFile ini(GetSettingsFilePath());
        if (!ini.open(QIODevice::WriteOnly))
            std::abort();
        ini.write("[Mirrel]\nFirstRun=0\n");
        ini.close();
        form = std::make_unique<TFormMain>(db, nullptr, desktop.platform());
        form->FormCreate();
        form->show();
        if (!QTest::qWaitFor([this] { return !form->isOpenPending(); }, 30000))
            std::abort();
        if (form->TabMain->currentWidget() != form->pageHome() || db.FDQueryHeaders().recordCount() != kRecords)
            std::abort();
        paint = std::make_unique<PaintWatch>(form->pageHome()->ListViewRecords->viewport());
        QTest::qWait(50);
    }

    PageHome& page() { return *form->pageHome(); }
};

// Made at the first benchmark, and gone before the application object.
std::unique_ptr<Bench> theBench;

Bench& bench() {
    if (!theBench)
        theBench = std::make_unique<Bench>();
    return *theBench;
}

void BM_ListOpen_Page(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state) {
        b.paint->reset();
        b.form->OpenDatabaseFile(b.path, false);
        b.paint->wait();
    }
    if (b.page().recordListModel()->rowCount() != kRecords)
        state.SkipWithError("the list does not show every record");
}
BENCHMARK(BM_ListOpen_Page)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_ListOpen_Baseline(benchmark::State& state) {
    Bench& b = bench();
    // The file allows one connection at a time.
    b.db.CloseDataSet();
    QCoreApplication::processEvents();
    {
        TdmDb store;
        for (auto _ : state) {
            if (store.OpenDatabase(b.path, QString()) != MRR_SUCCESS)
                state.SkipWithError("the database did not open");
        }
    }
    b.form->OpenDatabaseFile(b.path, false);
    QTest::qWait(50);
}
BENCHMARK(BM_ListOpen_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_ListRefill_Page(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state) {
        b.paint->reset();
        b.db.RefreshHeaders();
        b.paint->wait();
    }
}
BENCHMARK(BM_ListRefill_Page)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_ListRefill_Baseline(benchmark::State& state) {
    Bench& b = bench();
    b.db.CloseDataSet();
    QCoreApplication::processEvents();
    {
        TdmDb store;
        if (store.OpenDatabase(b.path, QString()) != MRR_SUCCESS)
            state.SkipWithError("the database did not open");
        for (auto _ : state)
            store.RefreshHeaders();
    }
    b.form->OpenDatabaseFile(b.path, false);
    QTest::qWait(50);
}
BENCHMARK(BM_ListRefill_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// Alternately types a digit after "Record 1" and takes it back: each is one keystroke to a repainted list.
void BM_SearchKeystroke(benchmark::State& state) {
    Bench& b = bench();
    QLineEdit* box = b.page().ListViewRecordsSearch;
    box->setFocus();
    box->setText(QStringLiteral("Record 1"));
    QTest::qWait(50);
    bool typed = false;
    for (auto _ : state) {
        b.paint->reset();
        QTest::keyClick(box, typed ? Qt::Key_Backspace : Qt::Key_7);
        b.paint->wait();
        typed = !typed;
    }
    box->clear();
    QTest::qWait(50);
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);

void BM_DeleteOneRecord(benchmark::State& state) {
    Bench& b = bench();
    RecordListModel* model = b.page().recordListModel();
    for (auto _ : state) {
        const qint64 id = model->idAt(0);
        b.paint->reset();
        if (!b.page().DeleteListedRecord(id)) {
            state.SkipWithError("the record was not deleted");
            break;
        }
        b.paint->wait();
    }
}
BENCHMARK(BM_DeleteOneRecord)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_ScrollPage(benchmark::State& state) {
    Bench& b = bench();
    QScrollBar* bar = b.page().ListViewRecords->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    QTest::qWait(50);
    for (auto _ : state) {
        b.paint->reset();
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        b.paint->wait();
    }
    bar->setValue(0);
}
BENCHMARK(BM_ScrollPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (theBench) {
        theBench->form->FormDestroy();
        theBench.reset();
    }
    return 0;
}
