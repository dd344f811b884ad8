// Start-up of the program until its password page has been painted, on a database of 100,000 records that
// needs its password, beside a minimal Qt Widgets program (a label, an edit box and a button) that starts and
// paints the same way. Each iteration starts a fresh process, so both pay the process start, the application
// object, the platform plugin and the fonts; what lies between them is the window's own start: its design,
// the translation, the settings and the attempt to open the database without a password.
//
// The processes are this program itself, started with --probe: "--probe=main" runs the main window's start
// with fake desktop services and ends at its first paint, "--probe=baseline" does the same for the minimal
// window. Both run on the offscreen platform. The home folder, the settings file and the large database are
// made once per run and removed at exit.
#include "FakeDesktop.h"
#include "MrGlobal.h"
#include "TFormMain.h"
#include "TdmDb.h"
#include "TempHome.h"
#include "pages/PageInputPwd.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kRecords = 100000;

// Ends the process at the first paint of the watched widget: the start is over.
class ExitAtFirstPaint : public QObject {
  public:
    explicit ExitAtFirstPaint(QWidget* watched) { watched->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            std::_Exit(0);
        return false;
    }
};

int probeMain() {
    FakeDesktop desktop;
    TdmDb db;
    TFormMain form(db, nullptr, desktop.platform());
    ExitAtFirstPaint paint(form.pageInputPwd());
    form.FormCreate();
    if (form.TabMain->currentWidget() != form.pageInputPwd())
        return 2;
    form.show();
    return QApplication::exec();
}

int probeBaseline() {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* label = new QLabel(QStringLiteral("Input password"));
    column->addWidget(label);
    column->addWidget(new QLineEdit);
    column->addWidget(new QPushButton(QStringLiteral("Ok")));
    window.resize(514, 672);
    ExitAtFirstPaint paint(label);
    window.show();
    return QApplication::exec();
}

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
        QFile ini(GetSettingsFilePath());
        if (!ini.open(QIODevice::WriteOnly))
            std::abort();
        // The probe is this program: its settings file is named after it.
        ini.write("[Mirrel]\nFirstRun=0\n[Recent]\ndb0=" + path.toUtf8() + "\n");
        return true;
    }();
    (void)done;
}

void startProbe(benchmark::State& state, const char* kind) {
    prepareLaterRun();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), benchHome().path());
    for (auto _ : state) {
        QProcess probe;
        probe.setProcessEnvironment(env);
        probe.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--probe=") + QLatin1String(kind)});
        if (!probe.waitForFinished(30000) || probe.exitCode() != 0) {
            state.SkipWithError("the probe did not reach its first paint");
            break;
        }
    }
}

void BM_UiStart_PasswordPage(benchmark::State& state) {
    startProbe(state, "main");
}
BENCHMARK(BM_UiStart_PasswordPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_UiStart_Baseline(benchmark::State& state) {
    startProbe(state, "baseline");
}
BENCHMARK(BM_UiStart_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--probe=main") == 0 || std::strcmp(argv[i], "--probe=baseline") == 0) {
            QApplication app(argc, argv);
            return std::strcmp(argv[i], "--probe=main") == 0 ? probeMain() : probeBaseline();
        }
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
