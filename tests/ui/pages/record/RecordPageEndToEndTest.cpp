// The record page in the program itself on the test display: a record made with +, typed in Markdown, saved,
// shown rendered and found again after a restart; a record password asked for, wrong and then right; six saved
// versions and a restore; tag chips added and removed; and a record holding remote addresses, a script and a
// link that, viewed and clicked, makes no request to a server on the loopback address; keys typed on a record
// shown in view mode after another was edited, which change nothing; and a record written to hurt, after whose
// click F2 still locks and SIGTERM still ends the program; and a database the program may only read, whose
// record opens and whose lock and exit, with nothing edited, say nothing. Keys and clicks go through XTEST
// (xdotool) as a user's would; screenshots of each step are left in the build folder.
//
// The window is placed away from the screen edges with the blue colour scheme, so that the record page's
// editor and view (#CDE0E7) tell themselves apart from the white record list.
#include "HostileCorpus.h"
#include "LoggingBrowser.h"
#include "MrGlobal.h"
#include "ProgramTest.h"
#include "data/TdmDb.h"

#include <QFile>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace {

const QColor kSchemeBackground(0xCD, 0xE0, 0xE7);
const QColor kSchemeText(0x19, 0x4E, 0x82);
constexpr int kWidth = 514;
constexpr int kHeight = 672;

// Makes file read-only for the calling process alone, through a bind mount in a mount namespace of its own:
// as a file on a read-only medium, which no user may write, root included. Only system calls, so that a child
// between fork and exec may take it; false when the system refuses (no privilege to mount).
bool mountReadOnly(const char* file) {
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount(file, file, nullptr, MS_BIND, nullptr) == 0 &&
           ::mount(nullptr, file, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

// Whether a child process may mount file read-only; the test process itself stays as it is.
bool canMountReadOnly(const QByteArray& file) {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(mountReadOnly(file.constData()) ? 0 : 1);
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool near(const QColor& a, const QColor& b, int tolerance = 24) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// A server on the loopback address that counts the connections made to it.
class HitCounter : public QObject {
  public:
    HitCounter() {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] { take(); });
    }
    quint16 port() const { return server_.serverPort(); }
    // A connection made to the server waits complete in the kernel's queue until it is taken: taking what
    // waits now counts every connection made so far.
    int hits() {
        while (server_.waitForNewConnection(0))
            take();
        take();
        return hits_;
    }

  private:
    void take() {
        while (QTcpSocket* s = server_.nextPendingConnection()) {
            ++hits_;
            s->close();
            s->deleteLater();
        }
    }

    QTcpServer server_;
    int hits_ = 0;
};

class RecordPageEndToEnd : public ProgramTest {
  protected:
    using Picture = std::function<bool(const QImage&)>;

    void SetUp() override {
        ProgramTest::SetUp();
        if (IsSkipped())
            return;
        writeSettings(ProgramProcess::settingsPlacingWindow(QRect(120, 90, kWidth, kHeight)) +
                      "[UI]\nColorScheme=1\nFontScheme=0\n");
        ASSERT_TRUE(browser_.isReady());
    }

    void startProgram(const ProgramSetup& setup = {}) {
        // The pointer starts away from the window: under Xvfb, a click where the pointer rested when the window
        // appeared, without a move, does not reach the record list.
        x_.pointer(QPoint(0, 0));
        ASSERT_NO_FATAL_FAILURE(startOnDefaultDatabase(browser_.environment(), setup));
        x_.focus(window_);
        ASSERT_TRUE(reached(listShown(), "list")) << "the record list was not shown";
    }

    // Waits until the window shows state; the picture is kept as name when it is given, or as
    // "<name>_not_reached.png" when the state never came.
    bool reached(const Picture& state, const char* name, bool keep = false) {
        const QImage shot = waitForPicture(state, QStringLiteral("record_%1_not_reached.png").arg(QLatin1String(name)));
        if (shot.isNull())
            return false;
        if (keep)
            shot.save(X11Driver::screenshotPath(QStringLiteral("record_%1.png").arg(QLatin1String(name))));
        return true;
    }

    // What the pages look like below their header, in window coordinates. The record page fills the window in
    // the scheme's colour; the view has no frame, the editor has one, so the left edge tells the modes apart.
    static bool onRecordPage(const QImage& p) {
        return near(p.pixelColor(kWidth / 2, kHeight - 40), kSchemeBackground, 2);
    }
    static Picture viewShown() {
        return [](const QImage& p) {
            return onRecordPage(p) && near(p.pixelColor(0, kHeight - 40), kSchemeBackground, 2);
        };
    }
    static Picture editorShown() {
        return [](const QImage& p) {
            return onRecordPage(p) && !near(p.pixelColor(0, kHeight - 40), kSchemeBackground, 2);
        };
    }
    // The record list is white; the record password page is the window's grey.
    static Picture listShown() {
        return [](const QImage& p) { return p.pixelColor(kWidth / 2, kHeight - 40) == QColor(Qt::white); };
    }
    static Picture passwordPageShown() {
        return [](const QImage& p) {
            const QColor c = p.pixelColor(kWidth / 2, kHeight - 40);
            return c != QColor(Qt::white) && !near(c, kSchemeBackground, 2) && near(c, QColor(240, 240, 240), 8);
        };
    }
    // Whether the scheme's text colour shows in a band of the window: rendered or typed text is there.
    static bool textIn(const QImage& image, int top, int bottom) {
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < image.width(); ++x)
                if (near(image.pixelColor(x, y), kSchemeText, 30))
                    return true;
        return false;
    }
    static Picture both(Picture a, std::function<bool(const QImage&)> b) {
        return [a, b](const QImage& p) { return a(p) && b(p); };
    }
    static Picture withHeading(Picture page) {
        return both(std::move(page), [](const QImage& p) { return textIn(p, 50, 120); });
    }
    // The toast of a failure: its box is 200 wide, centred, in a strip 50 high 68 above the bottom edge.
    static Picture failureToast() {
        return [](const QImage& p) {
            return p.pixelColor((kWidth - 200) / 2 + 6, kHeight - 68 - 25) == QColor(0xFF, 0xF8, 0xDC);
        };
    }
    // Whether nothing but the header's colour lies in rect: no tag chip stands there.
    static bool plain(const QImage& p, const QRect& rect) {
        const QColor ground = p.pixelColor(rect.topLeft());
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                if (p.pixelColor(x, y) != ground)
                    return false;
        return true;
    }

    // Input reaches the program in the order it is sent; a step whose place depends on what an earlier one
    // did waits for the picture of that first.
    void click(int x, int y, int button = 1) { x_.click(QPoint(x, y), window_, button); }
    void key(const QString& keys) { x_.keys(keys); }

    // Types text line by line, a Return between lines.
    void type(const QString& text) {
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                x_.keys(QStringLiteral("Return"));
            if (!lines[i].isEmpty())
                x_.type(lines[i]);
        }
    }

    // The controls of the record page and the record list, in window coordinates.
    void clickCreate() { click(kWidth - 72, 24); }
    // Save and Edit share their place; clicking them at points 20 apart keeps two quick clicks from making a
    // double click.
    void clickSave() { click(kWidth - 34, 24); }
    void clickEdit() { click(kWidth - 14, 24); }
    // The tag button, then the tag input it shows (96 wide, beside the favourite button).
    void clickNewTag() {
        click(kWidth - 120, 24);
        click(kWidth - 170, 24);
    }
    void clickBack() { click(24, 24); }
    // The first row of the record list, once the list shows it (its title in dark text).
    void clickFirstListRow() {
        EXPECT_TRUE(reached(
            [](const QImage& image) {
                for (int y = 85; y < 130; ++y)
                    for (int x = 60; x < 300; ++x)
                        if (image.pixelColor(x, y).lightness() < 80)
                            return true;
                return false;
            },
            "first_row"))
            << "the record list shows no record";
        click(200, 100);
    }

    // The database's records as the program left them, once it has ended.
    struct Stored {
        QString doc;
        QString tags;
        qint64 snapshots;
    };
    std::vector<Stored> storedRecords() {
        std::vector<Stored> records;
        TdmDb after;
        if (after.OpenDatabase(defaultDatabase(), QString()) != MRR_SUCCESS)
            return records;
        mirrel::SqlStatement q = after.FDConnectionData().prepare(
            QStringLiteral("SELECT doc, tags, (SELECT count(*) FROM record_backups b WHERE b.rid = r.id) "
                           "FROM records r ORDER BY id"));
        while (q.step())
            records.push_back({q.text(0), q.text(1), q.int64(2)});
        return records;
    }

    LoggingBrowser browser_{home_.path()};
};

} // namespace

TEST_F(RecordPageEndToEnd, ARecordMadeWithPlusIsShownRenderedAndKeptAcrossARestart) {
    ASSERT_NO_FATAL_FAILURE(startProgram());
    clickCreate();
    ASSERT_TRUE(reached(editorShown(), "plus")) << "+ did not start a record";
    type(QStringLiteral("# Hello world\nSome *emphasis* and **bold**\n\n- one\n- two"));
    EXPECT_TRUE(reached(withHeading(editorShown()), "typed", true));
    clickSave();
    EXPECT_TRUE(reached(withHeading(viewShown()), "rendered", true)) << "no rendered heading";
    EXPECT_EQ(terminateProgram(), 0);

    const std::vector<Stored> saved = storedRecords();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].doc.toStdString(), "# Hello world\nSome *emphasis* and **bold**\n\n- one\n- two");

    ASSERT_NO_FATAL_FAILURE(startProgram());
    clickFirstListRow();
    EXPECT_TRUE(reached(withHeading(viewShown()), "reopened", true))
        << "the record list did not open the record in view mode";
    EXPECT_EQ(terminateProgram(), 0);
}

TEST_F(RecordPageEndToEnd, ALockedRecordTakesOnlyItsPasswordAndAWrongOneShowsTheHint) {
    {
        TdmDb db;
        ASSERT_EQ(db.CreateDatabase(defaultDatabase(), QString()), MRR_SUCCESS);
        db.AddRecord();
        db.ClientDataSetRecord().setValue(u"doc", QStringLiteral("# Locked note\nbehind a password"));
        ASSERT_EQ(db.ResetRecordPassword(QStringLiteral("right one"), QStringLiteral("the usual")), MRR_SUCCESS);
        db.SaveRecord(false);
        db.CloseDataSet();
    }
    ASSERT_NO_FATAL_FAILURE(startProgram());
    clickFirstListRow();
    ASSERT_TRUE(reached(passwordPageShown(), "password_page", true));
    type(QStringLiteral("wrong"));
    key(QStringLiteral("Return"));
    EXPECT_TRUE(reached(both(passwordPageShown(), failureToast()), "password_wrong", true));
    key(QStringLiteral("ctrl+a"));
    type(QStringLiteral("right one"));
    key(QStringLiteral("Return"));
    EXPECT_TRUE(reached(withHeading(viewShown()), "password_right", true))
        << "the right password did not open the record";
    EXPECT_EQ(terminateProgram(), 0);
}

TEST_F(RecordPageEndToEnd, SixVersionsAreKeptAndAnOlderOneIsRestored) {
    ASSERT_NO_FATAL_FAILURE(startProgram());
    clickCreate();
    ASSERT_TRUE(reached(editorShown(), "plus"));
    type(QStringLiteral("# Version 1"));
    clickSave();
    ASSERT_TRUE(reached(viewShown(), "version_1"));
    for (int i = 2; i <= 7; ++i) {
        clickEdit();
        ASSERT_TRUE(reached(editorShown(), "edit"));
        key(QStringLiteral("ctrl+a"));
        type(QStringLiteral("# Version %1").arg(i));
        clickSave();
        ASSERT_TRUE(reached(viewShown(), "saved"));
    }
    clickEdit();
    ASSERT_TRUE(reached(editorShown(), "edit"));
    // The editor's menu: Expand, Find, Password, History. Its keys wait until it shows under the pointer.
    click(kWidth / 2, 300, 3);
    ASSERT_TRUE(reached([](const QImage& p) { return !near(p.pixelColor(kWidth / 2 + 30, 310), kSchemeBackground, 2); },
                        "menu"));
    for (int i = 0; i < 4; ++i)
        x_.keys(QStringLiteral("Down"));
    key(QStringLiteral("Return"));
    // The history list lies centred on the page, 289 high, its rows 44 high, over a dimmed page; the first row
    // is the oldest version.
    const int listTop = (kHeight - 289) / 2;
    ASSERT_TRUE(reached(
        [&](const QImage& p) {
            return p.pixelColor(kWidth / 2, listTop + 4) == QColor(Qt::white) &&
                   !near(p.pixelColor(10, kHeight - 40), kSchemeBackground, 2);
        },
        "history", true));
    click(kWidth / 2, listTop + 22);
    EXPECT_TRUE(reached(
        both(editorShown(),
             [&](const QImage& p) { return near(p.pixelColor(kWidth / 2, listTop + 4), kSchemeBackground, 2); }),
        "restored", true));
    clickBack();
    EXPECT_TRUE(reached(listShown(), "back"));
    EXPECT_EQ(terminateProgram(), 0);

    const std::vector<Stored> saved = storedRecords();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].doc.toStdString(), "# Version 2");
    EXPECT_EQ(saved[0].snapshots, 6);
}

TEST_F(RecordPageEndToEnd, TagChipsAreAddedAndRemoved) {
    ASSERT_NO_FATAL_FAILURE(startProgram());
    clickCreate();
    ASSERT_TRUE(reached(editorShown(), "plus"));
    type(QStringLiteral("# Tagged"));
    // The chips stand right to left from the tag button (48) beside the favourite and save buttons: the first
    // one ends 144 from the window's right edge, the second one in the strip left of it.
    const QRect secondChip(kWidth - 290, 8, 60, 30);
    clickNewTag();
    type(QStringLiteral("alpha"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(reached([](const QImage& p) { return !plain(p, QRect(kWidth - 180, 8, 30, 30)); }, "alpha"));
    clickNewTag();
    type(QStringLiteral("beta"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(reached([&](const QImage& p) { return !plain(p, secondChip); }, "tags", true));
    // The first chip's delete button is 16 wide, 6 in from the chip's edge, which is 6 from the strip's.
    click(kWidth - 144 - 6 - 6 - 8, 24);
    ASSERT_TRUE(reached([&](const QImage& p) { return plain(p, secondChip); }, "tag_removed", true));
    clickSave();
    ASSERT_TRUE(reached(viewShown(), "tags_saved"));
    EXPECT_EQ(terminateProgram(), 0);

    const std::vector<Stored> saved = storedRecords();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].tags.toStdString(), "beta");
}

TEST_F(RecordPageEndToEnd, ARecordWithRemoteAddressesAScriptAndALinkMakesNoRequest) {
    HitCounter server;
    ASSERT_NE(server.port(), 0);
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(server.port());
    ASSERT_NO_FATAL_FAILURE(startProgram());
    clickCreate();
    ASSERT_TRUE(reached(editorShown(), "plus"));
    type(QStringLiteral("[a link](%1link)\n\n<img src=\"%1x.png\">\n\n"
                        "<script>document.write('<img src=\"%1s.png\">')</script>\n\n"
                        "<link rel=\"stylesheet\" href=\"%1c.css\">")
             .arg(base));
    clickSave();
    EXPECT_TRUE(reached(viewShown(), "remote_view", true));
    // A click on the link switches to edit mode; the link is not followed.
    click(24, 62);
    EXPECT_TRUE(reached(editorShown(), "remote_clicked", true)) << "a click into the view did not start editing";
    clickSave();
    ASSERT_TRUE(reached(viewShown(), "remote_saved"));
    click(kWidth / 2, 200);
    ASSERT_TRUE(reached(editorShown(), "remote_clicked_again"));
    EXPECT_EQ(terminateProgram(), 0);
    // Whatever the program connected to, the kernel has completed before it ended: the counter takes it now.
    EXPECT_EQ(server.hits(), 0);
    // The browser would have been started by a click seen above; its log line follows within moments.
    EXPECT_FALSE(waitFor([&] { return browser_.wasStarted(); }, 1000)) << "the browser was started";
}

TEST_F(RecordPageEndToEnd, KeysTypedOnARecordInViewModeChangeNothing) {
    const QString text = QStringLiteral("ÜBER Ärger\nnothing typed here");
    {
        TdmDb db;
        ASSERT_EQ(db.CreateDatabase(defaultDatabase(), QString()), MRR_SUCCESS);
        db.AddRecord();
        db.ClientDataSetRecord().setValue(u"doc", text);
        db.SaveRecord(false);
        // Newer than anything made during the test: the first row of the list.
        db.FDConnectionData().execute(QStringLiteral("UPDATE records SET created_at = created_at + 864000"));
        db.CloseDataSet();
    }
    ASSERT_NO_FATAL_FAILURE(startProgram());
    clickCreate();
    ASSERT_TRUE(reached(editorShown(), "draft")) << "+ did not start a record";
    type(QStringLiteral("# Draft"));
    clickBack();
    ASSERT_TRUE(reached(listShown(), "draft_back"));

    clickFirstListRow();
    ASSERT_TRUE(reached(viewShown(), "view_after_back", true)) << "the record did not open in view mode";
    key(QStringLiteral("Home"));
    type(QStringLiteral("XX"));
    key(QStringLiteral("BackSpace"));
    key(QStringLiteral("ctrl+a"));
    type(QStringLiteral("x"));
    // The keys reach the program before the click that follows them: once the list shows, they were handled.
    clickBack();
    EXPECT_TRUE(reached(listShown(), "view_typed_back"));
    EXPECT_EQ(terminateProgram(), 0);

    const std::vector<Stored> saved = storedRecords();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].doc.toStdString(), text.toStdString());
    EXPECT_EQ(saved[1].doc.toStdString(), "# Draft");
}

TEST_F(RecordPageEndToEnd, AfterAHostileRecordIsClickedF2StillLocksAndSigtermStillEnds) {
    // Pictures that took seconds and gigabytes, then lengths that made the view lay the record out for minutes.
    HostileFiles files;
    for (const auto& [end, name] :
         {std::pair{"F2", "FortyGifsWithHugeScreens"}, std::pair{"SIGTERM", "StyleAttributeLengths"}}) {
        QFile::remove(defaultDatabase());
        {
            TdmDb db;
            ASSERT_EQ(db.CreateDatabase(defaultDatabase(), QString()), MRR_SUCCESS);
            for (const HostileRecord& record : hostileCorpus()) {
                if (QLatin1String(record.name) == QLatin1String(name)) {
                    db.AddRecord();
                    db.ClientDataSetRecord().setValue(u"doc", record.text(files));
                    db.SaveRecord(false);
                }
            }
            db.CloseDataSet();
        }
        ASSERT_NO_FATAL_FAILURE(startProgram());
        clickFirstListRow();
        ASSERT_TRUE(reached(viewShown(), end, true)) << name << ": the record page did not show after the click";
        if (QLatin1String(end) == QLatin1String("F2")) {
            key(QStringLiteral("F2"));
            EXPECT_TRUE(waitFor([this] { return visibleWindow().isEmpty(); })) << name << ": F2 did not lock";
        }
        EXPECT_EQ(terminateProgram(), 0) << name;
        EXPECT_EQ(storedRecords().size(), 1u) << name;
    }
}

TEST_F(RecordPageEndToEnd, AReadOnlyDatabaseOpensItsRecordsAndLocksAndEndsWithoutAWord) {
    {
        TdmDb db;
        ASSERT_EQ(db.CreateDatabase(defaultDatabase(), QString()), MRR_SUCCESS);
        db.AddRecord();
        db.ClientDataSetRecord().setValue(u"doc", QStringLiteral("# kept as it is\n\nread, never written"));
        db.SaveRecord(false);
        db.CloseDataSet();
    }
    const QByteArray file = QFile::encodeName(defaultDatabase());
    if (!canMountReadOnly(file))
        GTEST_SKIP() << "needs to mount the database read-only in a mount namespace (root or CAP_SYS_ADMIN)";
    QFile before(defaultDatabase());
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    before.close();

    ProgramSetup setup;
    setup.beforeExec = [file] {
        if (!mountReadOnly(file.constData()))
            ::_exit(3);
    };
    ASSERT_NO_FATAL_FAILURE(startProgram(setup));
    // The user is told once that nothing can be changed.
    EXPECT_TRUE(reached(failureToast(), "read_only_told", true));
    clickFirstListRow();
    ASSERT_TRUE(reached(withHeading(viewShown()), "read_only_record", true)) << "the record did not open";
    // Nothing was edited: F2 locks at once, without a question about a save.
    key(QStringLiteral("F2"));
    EXPECT_TRUE(waitFor([this] { return visibleWindow().isEmpty(); })) << "F2 did not lock";
    EXPECT_EQ(terminateProgram(), 0);
    QFile after(defaultDatabase());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_TRUE(after.readAll() == bytes);
    EXPECT_FALSE(QFile::exists(TdmDb::UnsavedRecordsPath(defaultDatabase())));
}
