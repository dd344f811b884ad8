// Opening a record of 1 MB and one of 10 MB of Markdown from a database of 100,000 records, as a click on its
// row in the record list does, until the record page's view has been painted with it; beside it, the least any
// window must do to show the same: the Markdown rendering of the part the view shows (RecordHtml's bound) and
// setHtml of that HTML into a bare text view of the same size. What lies between them is the record page's own
// work: the store's open of the record, the editors filled from the edit buffer, the page's style, the bounds,
// the tag strip, the page switch, the layout and the paint.
//
// Both run on the offscreen platform in one process, on the same database, their repetitions interleaved; the
// record is left between iterations through the back button (not timed), so every iteration opens it from the
// record list. longest_hold_ms is the longest the window's thread was held by one step (the click's handler or
// one turn of the event loop) from the click to the paint. Not timed either: visit_write_ms, the longest wait
// from the paint until the record's visit time was in the file (written beside the window, which takes no
// input meanwhile), and leave_ms, the longest the back button's handler held the window's thread.
//
// The hostile corpus of the tests is opened the same way, one benchmark for each record, with the growth of
// the resident memory at its peak during the opening as a counter (peak_rss_growth_MB, the largest of the
// iterations), and an ordinary record of 1 KB opened after each opening of the hostile one: ratio_to_1KB is
// the hostile record's time over the ordinary one's in the same run. longest_hold_ms there runs on to 300 ms
// after the paint, as the view goes on laying out the record.
#include "FakeDesktop.h"
#include "HostileCorpus.h"
#include "MrEncrypt.h"
#include "MrGlobal.h"
#include "TempHome.h"
#include "data/TdmDb.h"
#include "mainform/TFormMain.h"
#include "pages/record/PageDetail.h"
#include "pages/recordlist/PageHome.h"
#include "recordview/RecordHtml.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QThread>
#include <QToolButton>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRecords = 100000;

// Markdown of about `bytes` with the usual mix: headings, paragraphs with emphasis and links, lists, code.
QString largeMarkdown(qsizetype bytes) {
    QString md;
    for (int section = 1; md.size() < bytes; ++section) {
        md += QStringLiteral("## Section %1\n\n").arg(section);
        md += QStringLiteral("Some *notes* of the day with **bold** words, a [link](https://example.org/%1) and "
                             "`inline code`, written the way a year of notes is written.\n\n")
                  .arg(section);
        md += QStringLiteral("- first point of section %1\n- second point\n- third point with _emphasis_\n\n")
                  .arg(section);
        md += QStringLiteral("```\nint value = %1;\nreturn value * 2;\n```\n\n").arg(section);
        md += QStringLiteral("> A quoted line that closes the section.\n\n");
    }
    return md;
}

// Counts the paints of the record page's view that show a record: the page builds a costly record beside the
// window, and the view's paints while it does show no record yet.
class PaintCounter : public QObject {
  public:
    explicit PaintCounter(const PageDetail& page) : page_(page) {
        page.WebBrowserMd->viewport()->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !page_.isRendering())
            ++paints;
        return false;
    }
    int paints = 0;

  private:
    const PageDetail& page_;
};

// An ordinary record of about 1 KB.
QString ordinaryMarkdown() {
    QString md = QStringLiteral("# A note\n\n");
    while (md.size() < 1024)
        md += QStringLiteral("Some *notes* with a [link](https://example.org) and a few **bold** words.\n\n");
    return md;
}

// The window of a later run on a database of 100,000 records, one of them the large one.
struct Setup {
    TempHome home;
    FakeDesktop desktop;
    TdmDb db;
    std::unique_ptr<TFormMain> form;
    // The large records by their size in MB.
    std::map<int, qint64> largeIds;
    std::map<int, QString> largeTexts;
    qint64 ordinaryId = 0;

    Setup() {
        const QString path = GetDefaultDatabasePath();
        {
            TdmDb maker;
            if (maker.CreateDatabase(path, QString()) != MRR_SUCCESS)
                std::abort();
            maker.FDConnectionData().execute(
                QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %1) "
                               "INSERT INTO records (title, doc, tags, created_at, visited_at) "
                               "SELECT 'Record ' || x, '# Record ' || x || char(10) || 'Some text of the record.', "
                               "CASE WHEN x % 2 = 0 THEN 'work' ELSE '' END, x, x FROM n")
                    .arg(kRecords - 1));
            maker.CloseDataSet();
        }
        QFile ini(GetSettingsFilePath());
        if (!ini.open(QIODevice::WriteOnly))
            std::abort();
        ini.write("[Mirrel]\nFirstRun=0\n[Recent]\ndb0=" + path.toUtf8() + "\n");
        ini.close();

        form = std::make_unique<TFormMain>(db, nullptr, desktop.platform());
        form->FormCreate();
        form->show();
        QElapsedTimer wait;
        wait.start();
        while (form->isOpenPending() && wait.elapsed() < 30000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!db.FDConnectionData().isOpen())
            std::abort();
        // The large records are written as the record page writes them; filling its editor with 10 MB would take
        // the setup minutes.
        for (const int mb : {1, 10}) {
            largeTexts[mb] = largeMarkdown(qsizetype(mb) * 1024 * 1024);
            db.FDConnectionData().execute(
                QStringLiteral("INSERT INTO records (created_at,visited_at,synced,sid,favorited,tags,title,url,"
                               "password_checksum,password_tip,url_account,url_password,doc) VALUES "
                               "(:now,:now,0,0,0,'',:title,'','','','','',:doc);"),
                {{QStringLiteral(":now"), kRecords + mb},
                 {QStringLiteral(":title"), MrEncrypt::GetTitleFromDoc(largeTexts[mb])},
                 {QStringLiteral(":doc"), largeTexts[mb]}});
            largeIds[mb] = db.FDConnectionData().scalar(QStringLiteral("SELECT max(id) FROM records")).toLongLong();
        }
        db.RefreshHeaders();
        form->pageDetail()->toolAddClick();
        form->pageDetail()->MemoDoc->setPlainText(ordinaryMarkdown());
        form->pageDetail()->MemoDoc->document()->setModified(true);
        form->pageDetail()->toolBackClick();
        ordinaryId = db.FDConnectionData().scalar(QStringLiteral("SELECT max(id) FROM records")).toLongLong();
        QApplication::processEvents();
    }
};

// The hostile records, put into the database as a sync leaves them, and the local files they name.
struct HostileSetup {
    HostileFiles files;
    std::map<std::string, qint64> ids;

    explicit HostileSetup(TdmDb& db) {
        for (const HostileRecord& record : hostileCorpus()) {
            const QString doc = record.text(files);
            db.FDConnectionData().execute(
                QStringLiteral("INSERT INTO records (created_at,visited_at,synced,sid,favorited,tags,title,url,"
                               "password_checksum,password_tip,url_account,url_password,doc) VALUES "
                               "(1,1,1,7,0,'',:title,'','','','','',:doc);"),
                {{QStringLiteral(":title"), doc.section(QLatin1Char('\n'), 0, 0)}, {QStringLiteral(":doc"), doc}});
            ids[record.name] = db.FDConnectionData().scalar(QStringLiteral("SELECT max(id) FROM records")).toLongLong();
        }
        db.RefreshHeaders();
    }
};

// Made on first use and destroyed before the application object, which the window needs to the end.
std::unique_ptr<Setup> theSetup;
std::unique_ptr<HostileSetup> theHostileSetup;

Setup& setup() {
    if (!theSetup)
        theSetup = std::make_unique<Setup>();
    return *theSetup;
}

HostileSetup& hostileSetup() {
    if (!theHostileSetup)
        theHostileSetup = std::make_unique<HostileSetup>(setup().db);
    return *theHostileSetup;
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
long statusKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(QByteArray(field) + ':'))
            return line.mid(int(qstrlen(field)) + 1).trimmed().split(' ').first().toLong();
    return 0;
}

// Lets the peak resident size start again from the current size.
void resetPeakRss() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The longest the window's thread was held by one step: the click's handler, or one turn of the event loop.
struct Holds {
    double longestMs = 0;

    // Runs step and counts how long it held the thread.
    template <typename Step> void time(Step step) {
        QElapsedTimer clock;
        clock.start();
        step();
        longestMs = std::max(longestMs, double(clock.nsecsElapsed()) / 1e6);
    }
};

// One turn of the event loop, then a pause as short as the system gives: a window's loop sleeps while it
// waits, and a loop that spun instead would take a processor from the threads that build the record.
void turn(Holds& holds) {
    holds.time([] { QApplication::processEvents(); });
    QThread::usleep(100);
}

// Runs the event loop until the view has been painted with the record since count was taken.
void waitForPaint(const PaintCounter& counter, int before, Holds& holds) {
    QElapsedTimer wait;
    wait.start();
    while (counter.paints == before && wait.elapsed() < 120000)
        turn(holds);
}

// Runs the event loop for a while after the paint, as the view lays out the rest of the record.
void settle(Holds& holds, int milliseconds) {
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < milliseconds)
        turn(holds);
}

// What a click on a record's row does, until the view has been painted with it; false when it was not.
bool clickToPaint(Setup& s, PageDetail& page, const PaintCounter& counter, qint64 id, Holds& holds) {
    const int before = counter.paints;
    holds.time([&] {
        s.db.FDQueryHeaders().locate(u"id", id);
        page.SetDocEditable(false);
        page.ShowEditor(false);
        page.ResetFind();
        page.OpenRecord(QString(), true);
    });
    waitForPaint(counter, before, holds);
    return s.form->TabMain->currentWidget() == &page && counter.paints != before;
}

void recordOpenClickToPaint(benchmark::State& state, int mb) {
    Setup& s = setup();
    PageDetail& page = *s.form->pageDetail();
    PaintCounter counter(page);
    Holds holds;
    double visitMs = 0;
    double leaveMs = 0;
    for (auto _ : state) {
        const bool painted = clickToPaint(s, page, counter, s.largeIds.at(mb), holds);
        state.PauseTiming();
        if (!painted)
            state.SkipWithError("the record page was not painted");
        QElapsedTimer after;
        after.start();
        while (s.db.HasPendingVisit() && after.elapsed() < 120000) {
            QApplication::processEvents();
            QThread::usleep(100);
        }
        visitMs = std::max(visitMs, double(after.nsecsElapsed()) / 1e6);
        after.restart();
        page.toolBackClick();
        leaveMs = std::max(leaveMs, double(after.nsecsElapsed()) / 1e6);
        while (s.db.HasPendingVisit() && after.elapsed() < 120000) {
            QApplication::processEvents();
            QThread::usleep(100);
        }
        state.ResumeTiming();
    }
    state.counters["longest_hold_ms"] = holds.longestMs;
    state.counters["visit_write_ms"] = visitMs;
    state.counters["leave_ms"] = leaveMs;
}

// The Markdown rendering and setHtml of the part of the record that the view shows, in a bare view.
void recordOpenBaseline(benchmark::State& state, int mb) {
    Setup& s = setup();
    bool cut = false;
    const QString shown = RecordHtml::shownMarkdown(s.largeTexts.at(mb), cut);
    QTextBrowser view;
    view.resize(s.form->pageDetail()->WebBrowserMd->size());
    for (auto _ : state) {
        view.setHtml(MrEncrypt::GetHTMLFromMarkdownString(shown));
        benchmark::DoNotOptimize(view.document());
    }
}

void BM_RecordOpen1MB_ClickToPaint(benchmark::State& state) {
    recordOpenClickToPaint(state, 1);
}
BENCHMARK(BM_RecordOpen1MB_ClickToPaint)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_RecordOpen1MB_Baseline(benchmark::State& state) {
    recordOpenBaseline(state, 1);
}
BENCHMARK(BM_RecordOpen1MB_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_RecordOpen10MB_ClickToPaint(benchmark::State& state) {
    recordOpenClickToPaint(state, 10);
}
BENCHMARK(BM_RecordOpen10MB_ClickToPaint)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_RecordOpen10MB_Baseline(benchmark::State& state) {
    recordOpenBaseline(state, 10);
}
BENCHMARK(BM_RecordOpen10MB_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_HostileRecord_ClickToPaint(benchmark::State& state, const HostileRecord* record) {
    Setup& s = setup();
    const qint64 id = hostileSetup().ids.at(record->name);
    PageDetail& page = *s.form->pageDetail();
    PaintCounter counter(page);
    double peakGrowthMb = 0;
    double hostileMs = 0;
    double ordinaryMs = 0;
    Holds holds;
    QElapsedTimer clock;
    for (auto _ : state) {
        state.PauseTiming();
        resetPeakRss();
        const long before = statusKb("VmRSS");
        state.ResumeTiming();
        clock.start();
        const bool painted = clickToPaint(s, page, counter, id, holds);
        hostileMs += double(clock.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        settle(holds, 300);
        peakGrowthMb = std::max(peakGrowthMb, double(statusKb("VmHWM") - before) / 1024.0);
        if (!painted)
            state.SkipWithError("the record page was not painted");
        page.toolBackClick();
        QApplication::processEvents();
        clock.start();
        Holds ordinaryHolds;
        if (!clickToPaint(s, page, counter, s.ordinaryId, ordinaryHolds))
            state.SkipWithError("the ordinary record was not painted");
        ordinaryMs += double(clock.nsecsElapsed()) / 1e6;
        page.toolBackClick();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["peak_rss_growth_MB"] = peakGrowthMb;
    state.counters["ordinary_1KB_ms"] = ordinaryMs / double(state.iterations());
    state.counters["ratio_to_1KB"] = ordinaryMs > 0 ? hostileMs / ordinaryMs : 0;
    state.counters["longest_hold_ms"] = holds.longestMs;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The two are compared as a ratio on a machine others share: their repetitions are interleaved, so that
    // a spell of load falls on both alike.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    for (const HostileRecord& record : hostileCorpus())
        benchmark::RegisterBenchmark((std::string("BM_Hostile_") + record.name + "_ClickToPaint").c_str(),
                                     BM_HostileRecord_ClickToPaint, &record)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theHostileSetup.reset();
    if (theSetup)
        theSetup->form->FormDestroy();
    theSetup.reset();
    return 0;
}
